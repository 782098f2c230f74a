#include "module/data/buffers/records.h"

namespace morvit {

record_types_t record_types;

ArrayObject* as_array(PyObject* o) {
  if (o == nullptr || record_types.array == nullptr) return nullptr;
  // Array cannot be subclassed: the exact type decides.
  if (Py_TYPE(o) != record_types.array) return nullptr;
  return reinterpret_cast<ArrayObject*>(o);
}

}  // namespace morvit
