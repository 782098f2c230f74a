#pragma once
// The walk of an HDF5 file's groups: what the reader lists, and what the check
// program tries out of process before the reader opens a file. Each group's
// members are listed in one pass, in the order of the library's name index,
// then its groups are walked in that order, depth first. Soft and external
// links, and named types, are not entries; a group met again (a cycle, or a
// second name for the same group) is listed but not walked again.
#include <functional>
#include <string>

#include "module/data/readers/reader.h"

namespace H5 {
class Group;
}

namespace morvit::rd::hdf5 {

// Receives each notice about a group not walked.
using walk_notice_t = std::function<void(const std::string&)>;

// Lists the groups and datasets below `top`, whose full name is
// `root.full_name`. Throws what the library throws.
void walk(const H5::Group& top, entry_t& root, const walk_notice_t& notice);

}  // namespace morvit::rd::hdf5
