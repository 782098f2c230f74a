#pragma once
// The module's own object types, registered by the module at import. The host
// recognises the module's objects by these type objects (the type itself or a
// subclass of it), never by the type's name, before it relies on their layout.
#include "base/python/capi.h"

namespace python {

enum class module_type_t : int { timeseries = 0, mesh, container, array, result, model };

// True when `object` is of one of the module's types that carry a flag word
// (TimeSeries, Mesh, Container, Result, Model).
bool carries_flags(PyObject* object);

// Called by the module once its types are ready; null unregisters.
void register_module_type(module_type_t kind, PyTypeObject* type);

// The registered type object, or null.
PyTypeObject* module_type(module_type_t kind);

// True when `object` is an instance of the registered type (or of a subclass).
bool is_module_object(PyObject* object, module_type_t kind);

// Forgets every registration (the interpreter is going away).
void clear_module_types();

}  // namespace python
