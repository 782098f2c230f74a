#pragma once
// The common tail of the chart-creating functions.
#include <Python.h>

#include <cstdint>

#include "base/services/ilc.h"

namespace morvit::fn {

// Chooses the plotted object and its name (obj, else the bank's series called
// name, else none), loads it, shares its x and y with the record, gives the
// record an id and posts it. The id as int, or null with the error set.
// Throws python_error_t; call inside guard.
PyObject* chart_dispatch(std::uint32_t msg_id, trenka::ilc::dto_chart_t& record, PyObject* obj, const char* name);

}  // namespace morvit::fn
