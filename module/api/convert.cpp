/*
 * Turns Python objects into C++ strings, doubles and 64-bit integers, and tells plain numbers from
 * complex ones. The text helpers encode to UTF-8 and cut at the first zero byte through
 * bytes_text; on failure they clear the Python error and throw std::runtime_error. The number
 * helpers leave the Python error set and throw python_error_t, and they test for an error only
 * when the result equals -1, since -1 is also a legal value. For types the C API checks leave
 * open, is_scalar and is_complex_number consult the numbers module's abstract classes.
 */
#include "module/api/convert.h"

#include <cstring>
#include <stdexcept>

#include "module/api/guard.h"
#include "module/api/owned.h"

namespace morvit::fn {

namespace {

// Bytes of a bytes object up to the first zero byte.
std::string bytes_text(PyObject* bytes) {
  // Construction from the C pointer stops at the first zero byte, so b'a\0b' gives "a".
  const char* text = PyBytes_AsString(bytes);
  return text != nullptr ? std::string(text) : std::string();
}

bool is_index_like(PyObject* o) { return PyIndex_Check(o) && !PyFloat_Check(o); }

// A numbers.Complex that is no numbers.Real (numpy's complex scalars register
// there). Throws python_error_t when the check itself fails.
bool is_complex_only(PyObject* o) {
  // Imports numbers on every call; a failed import leaves its error set and throws.
  const owned_t numbers(PyImport_ImportModule("numbers"));
  if (numbers.get() == nullptr) throw python_error_t{};
  const owned_t complex_type(PyObject_GetAttrString(numbers.get(), "Complex"));
  // Real is looked up only when Complex was found, so one null check covers both lookups.
  const owned_t real_type(complex_type.get() != nullptr ? PyObject_GetAttrString(numbers.get(), "Real") : nullptr);
  if (real_type.get() == nullptr) throw python_error_t{};
  const int complex_kind = PyObject_IsInstance(o, complex_type.get());
  // Only a Complex that is not also a Real gives true. For example complex(1, 2) is true and 3.0
  // is false.
  if (complex_kind <= 0) {
    if (complex_kind < 0) throw python_error_t{};
    return false;
  }
  const int real_kind = PyObject_IsInstance(o, real_type.get());
  if (real_kind < 0) throw python_error_t{};
  return real_kind == 0;
}

}  // namespace

// Unlike object_to_string, a non-str input is refused rather than passed through str().
std::string unicode_to_string(PyObject* o) {
  owned_t bytes(PyUnicode_AsEncodedString(o, "UTF-8", "strict"));
  if (bytes.get() == nullptr) {
    PyErr_Clear();
    throw std::runtime_error("Object is not unicode");
  }
  return bytes_text(bytes.get());
}

// Example: 12 becomes "12" through str(). A str holding a lone surrogate fails strict encoding and
// throws.
std::string object_to_string(PyObject* o) {
  if (PyUnicode_Check(o)) {
    owned_t bytes(PyUnicode_AsEncodedString(o, "UTF-8", "strict"));
    if (bytes.get() == nullptr) {
      PyErr_Clear();
      throw std::runtime_error("Error converting Python string to standard string");
    }
    return bytes_text(bytes.get());
  }
  owned_t text(PyObject_Str(o));
  if (text.get() == nullptr) {
    PyErr_Clear();
    throw std::runtime_error("Error converting Python object to string");
  }
  owned_t bytes(PyUnicode_AsEncodedString(text.get(), "UTF-8", "strict"));
  if (bytes.get() == nullptr) {
    PyErr_Clear();
    throw std::runtime_error("Error encoding Python string to utf-8");
  }
  return bytes_text(bytes.get());
}

double number_to_double(PyObject* o) {
  if (PyFloat_Check(o)) return float_of(o);
  // An int goes through i64_of, so one outside the signed 64-bit range raises OverflowError
  // instead of being rounded. Any other object goes through float().
  if (PyLong_Check(o)) return static_cast<double>(i64_of(o));
  return float_of(o);
}

double float_of(PyObject* o) {
  const double v = PyFloat_AsDouble(o);
  // -1.0 is a legal result, so only for it is the error state consulted.
  if (v == -1.0) throw_if_python_error();
  return v;
}

std::int64_t i64_of(PyObject* o) {
  owned_t index(PyNumber_Index(o));
  if (index.get() == nullptr) throw python_error_t{};
  const long long v = PyLong_AsLongLong(index.get());
  // Likewise, -1 is a legal value, so the error state decides whether it signals a failure.
  if (v == -1) throw_if_python_error();
  return v;
}

std::uint64_t u64_of(PyObject* o) {
  owned_t index(PyNumber_Index(o));
  if (index.get() == nullptr) throw python_error_t{};
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  // All bits set is a legal value too. A negative int fails here with OverflowError, so u64_of(-1)
  // throws.
  if (v == static_cast<unsigned long long>(-1)) throw_if_python_error();
  return v;
}

bool is_scalar(PyObject* o) {
  if (PyFloat_Check(o) || PyLong_Check(o)) return true;
  // Sequences (numpy arrays, lists) may convert when they hold one element;
  // they are not numbers.
  if (PySequence_Check(o)) return false;
  // Sequences are ruled out before this test, so a one-element array never counts as a number.
  if (is_index_like(o)) return true;
  PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
  if (nb == nullptr || nb->nb_float == nullptr) return false;
  // Complex numbers (numpy's have __float__) would lose their imaginary part.
  return !PyComplex_Check(o) && !is_complex_only(o);
}

double scalar_of(PyObject* o) {
  if (PyFloat_Check(o)) return float_of(o);
  // Integers go through PyLong_AsDouble to the nearest double, so 2**53 + 1 becomes 2**53, and a
  // value beyond the double range raises OverflowError.
  if (PyLong_Check(o) || is_index_like(o)) {
    owned_t index(PyNumber_Index(o));
    if (index.get() == nullptr) throw python_error_t{};
    const double v = PyLong_AsDouble(index.get());
    if (v == -1.0) throw_if_python_error();
    return v;
  }
  return float_of(o);
}

bool is_complex_number(PyObject* o) {
  if (PyComplex_Check(o)) return true;
  // Sequences are ruled out first, so an array of complex values is not one complex number.
  return !PySequence_Check(o) && is_complex_only(o);
}

// Only ASCII letters are folded; every other byte, including each byte of multi-byte UTF-8, must
// match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int path_argument(PyObject* o, void* out) {
  PyObject* bytes = nullptr;
  // On failure the converter has already set the error, and returning 0 tells the argument parser
  // to stop. On success held owns the new bytes object.
  if (PyUnicode_FSConverter(o, &bytes) == 0) return 0;
  const owned_t held(bytes);
  static_cast<std::string*>(out)->assign(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
  return 1;
}

// An omitted argument leaves the optional empty, because the parser never calls the converter for
// it.
int optional_path_argument(PyObject* o, void* out) {
  std::string path;
  if (path_argument(o, &path) == 0) return 0;
  *static_cast<std::optional<std::string>*>(out) = std::move(path);
  return 1;
}

}  // namespace morvit::fn
