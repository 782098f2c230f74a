#pragma once
// Conversions from Python objects used across the module. Each one either
// gives a value or fails loudly: texts throw std::runtime_error, numbers throw
// python_error_t with the runtime's own error set; no conversion leaves a
// pending Python error behind a returned value.
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvit::fn {

// The UTF-8 text of a Python str, up to its first zero byte.
std::string unicode_to_string(PyObject* o);
// The UTF-8 text of any object (str() for non-texts).
std::string object_to_string(PyObject* o);
// A float, an int, or any object with __float__ or __index__ (numpy scalars).
double number_to_double(PyObject* o);

// Python's float conversion, checked.
double float_of(PyObject* o);
// An int or an __index__ object as an unsigned 64-bit id (no negative values).
std::uint64_t u64_of(PyObject* o);
// An int or an __index__ object as a signed 64-bit integer.
std::int64_t i64_of(PyObject* o);

// True for objects that arithmetic and item writes take as one number: float,
// int (bool too), and other scalars with __float__ or __index__ that are not
// sequences (numpy's integer, float and bool scalars, fractions).
bool is_scalar(PyObject* o);
// The value of such a scalar: an integer (int or __index__) as its nearest
// double (OverflowError beyond the double range), anything else through
// float().
double scalar_of(PyObject* o);
// True for Python's and numpy's complex numbers (never a scalar above).
bool is_complex_number(PyObject* o);

// A converter for "O&": a path given as str (surrogate-escaped bytes kept), bytes
// or os.PathLike, as os.fsencode turns it into the file system's bytes, stored
// into the std::string at out. Returns 0 with a Python error set on failure.
int path_argument(PyObject* o, void* out);
// The same into the std::optional<std::string> at out, for optional arguments.
int optional_path_argument(PyObject* o, void* out);

// ASCII case-insensitive equality.
bool iequals(std::string_view a, std::string_view b);

}  // namespace morvit::fn
