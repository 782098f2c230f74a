#pragma once
// Where the series of a module Container come from: the container's own tree
// of module objects (the series attributes it holds, group under group),
// walked for a series, and the opening of the container (its files, plug-in
// and window). The chart commands take them when a series is plotted and the
// workspace script when it is saved, so that a series is named by its place
// in its own container, whatever other variable refers to it. The caller
// holds the interpreter lock.
#include <cstdint>
#include <functional>
#include <string>

#include "base/python/capi.h"
#include "base/services/ilc.h"

namespace python {

// Calls `visit` (id64, attribute path "air.alt") for every module TimeSeries
// below `container` (a module Container or TimeSeries), depth first in
// attribute order; an object met again by another attribute is not entered
// again, and only attributes a script can write after a dot are followed.
// Stops when `visit` returns true.
void walk_members(PyObject* container, const std::function<bool(std::uint64_t, const std::string&)>& visit);

// The attribute path under which `container`'s own tree holds the series of
// id `id`, first met; empty when it holds none.
std::string member_path(PyObject* container, std::uint64_t id);

// The opening of a module Container: its files (one per reader), plug-in and
// window; for a clipboard table, a live source or files whose paths cannot
// be read, no files and the reason in `lost`. False for any other object.
bool container_opening(PyObject* container, trenka::ilc::dto_source_t& opening);

// When `container` is a module Container whose own tree holds the series of
// id `id`: true, with the container's opening and the series' attribute path
// in `source`. False, `source` untouched, otherwise.
bool container_source(PyObject* container, std::uint64_t id, trenka::ilc::dto_source_t& source);

}  // namespace python
