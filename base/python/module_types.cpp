/*
 * Keeps one atomic type-object slot per module_type_t value; the slots are set by
 * register_module_type and emptied together by clear_module_types. Recognition walks an object's
 * tp_base chain, so instances of subclasses match too. carries_flags tries the five flag-carrying
 * kinds in turn.
 */
#include "base/python/module_types.h"

#include <array>
#include <atomic>

namespace python {
namespace {

// Must equal the number of module_type_t values (timeseries=0 to model=5), because each value
// indexes the array.
constexpr std::size_t kind_count = 6;
std::array<std::atomic<PyTypeObject*>, kind_count> registered{};

}  // namespace

void register_module_type(module_type_t kind, PyTypeObject* type) {
  registered[static_cast<std::size_t>(kind)].store(type);
}

PyTypeObject* module_type(module_type_t kind) { return registered[static_cast<std::size_t>(kind)].load(); }

bool is_module_object(PyObject* object, module_type_t kind) {
  PyTypeObject* wanted = module_type(kind);
  // An unregistered kind never matches, so nothing is read through a stale layout.
  if (object == nullptr || wanted == nullptr) return false;
  // The base chain holds the type that fixes the layout of every subclass.
  for (PyTypeObject* type = Py_TYPE(object); type != nullptr; type = type->tp_base) {
    if (type == wanted) return true;
  }
  return false;
}

bool carries_flags(PyObject* object) {
  for (module_type_t kind : {module_type_t::timeseries, module_type_t::mesh, module_type_t::container,
                             module_type_t::result, module_type_t::model}) {
    if (is_module_object(object, kind)) return true;
  }
  return false;
}

void clear_module_types() {
  for (auto& slot : registered) slot.store(nullptr);
}

}  // namespace python
