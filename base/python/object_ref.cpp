#include "base/python/object_ref.h"

#include <utility>

namespace python {
namespace {

void release(PyObject*& slot) {
  if (slot != nullptr && python::Py_DecRef != nullptr) python::Py_DecRef(slot);
  slot = nullptr;
}

}  // namespace

ObjectRef::~ObjectRef() {
  release(first);
  release(second);
}

ObjectRef::ObjectRef(ObjectRef&& other) noexcept
    : object(std::exchange(other.object, nullptr)),
      first(std::exchange(other.first, nullptr)),
      second(std::exchange(other.second, nullptr)) {}

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept {
  if (this != &other) {
    release(first);
    release(second);
    object = std::exchange(other.object, nullptr);
    first = std::exchange(other.first, nullptr);
    second = std::exchange(other.second, nullptr);
  }
  return *this;
}

void ObjectRef::set_first(PyObject* owned) {
  release(first);
  first = owned;
}

void ObjectRef::set_second(PyObject* owned) {
  release(second);
  second = owned;
}

}  // namespace python
