#pragma once
// Stand-ins for the module's object records: plain memory with the records'
// layout and a registered type, enough for the data layer's direct reads.
#include <Python.h>

#include <memory>
#include <new>

#include "module/data/buffers/records.h"

namespace morvit::test {

// A type object that only marks records as ours; registered for the test's life.
class fake_types {
 public:
  fake_types() : saved_(record_types) {
    record_types.array = &array_type_;
    record_types.timeseries = &series_type_;
  }
  ~fake_types() { record_types = saved_; }
  fake_types(const fake_types&) = delete;
  fake_types& operator=(const fake_types&) = delete;

  PyTypeObject* array() { return &array_type_; }

 private:
  record_types_t saved_;
  PyTypeObject array_type_{};
  PyTypeObject series_type_{};
};

// An Array record over a vector (shared).
class fake_array {
 public:
  fake_array(PyTypeObject* type, const trenka::shared_vector<double>& v) {
    record_ = new (&storage_) ArrayObject{};
    Py_SET_TYPE(reinterpret_cast<PyObject*>(record_), type);
    record_->data = v;
  }
  ~fake_array() { record_->~ArrayObject(); }
  fake_array(const fake_array&) = delete;
  fake_array& operator=(const fake_array&) = delete;

  ArrayObject* record() { return record_; }
  PyObject* object() { return reinterpret_cast<PyObject*>(record_); }

 private:
  alignas(ArrayObject) unsigned char storage_[sizeof(ArrayObject)];
  ArrayObject* record_;
};

}  // namespace morvit::test
