/*
 * Converts values computed in Python into var_t cells, and attaches blocks of doubles to workspace
 * objects as arrays. evaluate and evaluate_list first run "name=expression" through
 * run_assignment, then look the name up and convert it under one lock. assign and both set_attr
 * overloads find a target object; the block overloads pass the block to attach_array, which either
 * hands it to an array made by the module or frees it. Every entry point returns a failure code
 * early, before taking the lock, when the runtime's Py_DecRef entry is not bound.
 */
#include <climits>
#include <cstdlib>
#include <limits>

#include "base/python/gil_scope.h"
#include "base/python/python_wrap.h"
#include "base/services/format.h"
#include "base/services/ilc.h"

namespace python {
namespace {

// Returned when the object is not a float or int, or, in the array form, not a list either.
constexpr std::uint8_t not_convertible = 12;
// Returned by the block-attaching calls on any failure; by then the block has been freed or taken
// over by an array.
constexpr std::uint8_t failed = 255;

// Exact type checks: instances of subclasses of float, int or list do not match.
bool is_float(PyObject* object) { return Py_TYPE(object) == python::PyFloat_Type; }
bool is_int(PyObject* object) { return Py_TYPE(object) == python::PyLong_Type; }
bool is_list(PyObject* object) { return Py_TYPE(object) == python::PyList_Type; }

// One float or int into `value`; false for anything else. An int within 32
// bits is an int32 value, a wider one an int64 value; one beyond 64 bits is
// not converted.
bool convert_one(PyObject* object, var_t& value) {
  if (object == nullptr) return false;
  if (is_float(object)) {
    const double number = python::PyFloat_AsDouble(object);
    // A pending error means the number could not be read; it is cleared so later calls do not see
    // it, and `value` keeps its old contents.
    if (python::PyErr_Occurred() != nullptr) {
      python::PyErr_Clear();
      return false;
    }
    value = var_t(number);
    return true;
  }
  if (is_int(object)) {
    const long long number = python::PyLong_AsLongLong(object);
    if (python::PyErr_Occurred() != nullptr) {
      python::PyErr_Clear();
      return false;
    }
    // Example: 5 becomes an int32 value and 3000000000 an int64 value; 2**64 makes
    // PyLong_AsLongLong fail above and is refused.
    if (number >= INT_MIN && number <= INT_MAX) {
      value = var_t(static_cast<int>(number));
    } else {
      value = var_t(number);
    }
    return true;
  }
  return false;
}

}  // namespace

std::uint8_t CastToVariant(ObjectRef ref, var_t& value) {
  if (python::Py_DecRef == nullptr) return not_convertible;
  gil_scope_t scope("CastToVariant");
  return convert_one(ref.object, value) ? 0 : not_convertible;
}

std::uint8_t CastToVariant(ObjectRef ref, var_t** values, std::int32_t* dims) {
  if (python::Py_DecRef == nullptr) return not_convertible;
  gil_scope_t scope("CastToVariant");
  PyObject* object = ref.object;
  if (object == nullptr) return not_convertible;
  // A scalar is the 1 by 1 case. The array comes from new[], so the caller owns it and must free
  // it with delete[].
  if (is_float(object) || is_int(object)) {
    auto* array = new var_t[1];
    convert_one(object, array[0]);
    dims[0] = 1;
    dims[1] = 1;
    *values = array;
    return 0;
  }
  if (!is_list(object)) return not_convertible;
  const Py_ssize_t rows = python::PyList_Size(object);
  // An empty list, or one whose first item is not a list, is read as one column; zero rows give an
  // array with no cells and dims 0 by 1. Items that do not convert stay default-constructed.
  PyObject* first = rows > 0 ? python::PyList_GetItem(object, 0) : nullptr;
  if (first == nullptr || !is_list(first)) {
    auto* array = new var_t[static_cast<std::size_t>(rows)];
    for (Py_ssize_t i = 0; i < rows; ++i) convert_one(python::PyList_GetItem(object, i), array[i]);
    dims[0] = static_cast<std::int32_t>(rows);
    dims[1] = 1;
    *values = array;
    return 0;
  }
  // The first row fixes the width. Example: [[1,2],[3],[4,5,6]] gives 3 by 2 in row order: 1,2 /
  // 3,default / 4,5, and the 6 is dropped.
  const Py_ssize_t columns = python::PyList_Size(first);
  auto* array = new var_t[static_cast<std::size_t>(rows * columns)];
  for (Py_ssize_t i = 0; i < rows; ++i) {
    PyObject* row = python::PyList_GetItem(object, i);
    if (row == nullptr || !is_list(row)) continue;  // cells stay default
    const Py_ssize_t present = python::PyList_Size(row);
    for (Py_ssize_t j = 0; j < columns && j < present; ++j) {
      convert_one(python::PyList_GetItem(row, j), array[i * columns + j]);
    }
  }
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  dims[0] = static_cast<std::int32_t>(rows);
  dims[1] = static_cast<std::int32_t>(columns);
  *values = array;
  return 0;
}

std::uint8_t PythonWrap::run_assignment(std::string_view name, std::string_view expression) {
  // The command is run with record false, so it is not added to the history.
  std::string text = make_identifier(name);
  text += "=";
  text += expression;
  return run_text(text, false);
}

std::uint8_t PythonWrap::evaluate(std::string_view name, std::string_view expression, var_t& value) {
  if (const std::uint8_t code = run_assignment(name, expression); code != 0) return code;
  // One lock from the lookup to the end of the conversion: the object is
  // borrowed and no other thread may replace it meanwhile.
  gil_lock_t lock;
  return CastToVariant(objectFromString(name), value);
}

std::uint8_t PythonWrap::evaluate_list(std::string_view name, std::string_view expression, var_t** values,
                                       std::int32_t* dims) {
  if (const std::uint8_t code = run_assignment(name, expression); code != 0) return code;
  gil_lock_t lock;
  return CastToVariant(objectFromString(name), values, dims);
}

std::uint8_t PythonWrap::attach_array(PyObject* parent, const std::string& attribute, double* data,
                                      std::uint64_t count) {
  PyObject* array = nullptr;
  if (module_.object != nullptr) {
    // The capsule carries only the pointer; create_array gets the capsule and the count ("OK": an
    // object and an unsigned long long).
    PyObject* capsule = python::PyCapsule_New(data, trenka::ilc::array_capsule_name, nullptr);
    if (capsule != nullptr) {
      array = python::PyObject_CallMethod2(module_.object, "create_array", "OK", capsule,
                                           static_cast<unsigned long long>(count));
      python::Py_DecRef(capsule);
    }
  }
  if (array == nullptr) {
    // No array took the block over.
    print_error();
    // Freed only on this path: once create_array returned an array the block is left to it, even
    // when setting the attribute below fails.
    std::free(data);
    return failed;
  }
  const int set = python::PyObject_SetAttrString(parent, attribute.c_str(), array);
  python::Py_DecRef(array);
  if (set != 0) {
    print_error();
    return failed;
  }
  return 0;
}

std::uint8_t PythonWrap::assign(std::string_view name, double* data, std::uint64_t count) {
  if (python::Py_DecRef == nullptr) {
    std::free(data);
    return failed;
  }
  gil_scope_t scope("assign");
  // Split at the last dot: "run.engine.rpm" sets attribute "rpm" on the object "run.engine". A
  // name with no dot has no parent and is refused.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    std::free(data);
    return failed;
  }
  const std::string parent_name(name.substr(0, dot));
  const std::string attribute(name.substr(dot + 1));
  ObjectRef parent = objectFromString(parent_name);
  if (parent.object == nullptr) {
    pyout(trenka::format("Object '{:s}' not found", parent_name));
    std::free(data);
    return failed;
  }
  return attach_array(parent.object, attribute, data, count);
}

std::uint8_t PythonWrap::set_attr(std::string_view name, std::string_view attribute, double* data,
                                  std::uint64_t count) {
  if (python::Py_DecRef == nullptr) {
    std::free(data);
    return failed;
  }
  gil_scope_t scope("set_attr");
  const std::string object_name(name);
  PyObject* dict = workspace();
  // Only a top-level workspace variable is looked up here, while assign follows dotted names
  // through objectFromString.
  PyObject* object = dict != nullptr ? python::PyDict_GetItemString(dict, object_name.c_str()) : nullptr;
  if (object == nullptr) {
    pyout(trenka::format("Object '{:s}' not found", object_name));
    std::free(data);
    return failed;
  }
  return attach_array(object, std::string(attribute), data, count);
}

std::int8_t PythonWrap::set_attr(std::string_view name, std::string_view attribute, double value) {
  if (python::Py_DecRef == nullptr) return -1;
  gil_scope_t scope("set_attr");
  const std::string object_name(name);
  PyObject* dict = workspace();
  PyObject* object = dict != nullptr ? python::PyDict_GetItemString(dict, object_name.c_str()) : nullptr;
  if (object == nullptr) {
    // A missing object is reported through print_error rather than pyout, and the code is -1
    // rather than 255.
    print_error();
    return -1;
  }
  PyObject* number = python::PyFloat_FromDouble(value);
  const int set =
      number != nullptr ? python::PyObject_SetAttrString(object, std::string(attribute).c_str(), number) : -1;
  if (number != nullptr) python::Py_DecRef(number);
  if (set != 0) {
    print_error();
    return -1;
  }
  return 0;
}

}  // namespace python
