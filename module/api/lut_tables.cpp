/*
 * Reads one- and two-dimensional lookup tables from Python lists into vectors of doubles, and
 * writes value vectors back as bracketed text. Each reader runs its body through read_table, which
 * stores the body's result in the table's ok flag and turns a failed allocation into a Python
 * MemoryError. Each body snapshots every list before reading it, converts the elements with
 * element_value, and checks the breakpoint axes last with check_axis. The first failure sets a
 * Python error and returns false at once. list_text and matrix_text both rely on close_bracket to
 * turn the trailing comma into the closing bracket.
 */
#include "module/api/lut_tables.h"

#include <new>
#include <string>
#include <string_view>

#include "base/services/format.h"
#include "base/services/num.h"
#include "module/api/owned.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// Both readers raise this as a TypeError when an argument is null or not a list.
constexpr std::string_view not_lists = "Breakpoints and output values must be lists";
// An axis with fewer than two breakpoints has no interval to bracket a value in, so it is refused
// before axis_fault is asked.
constexpr std::size_t min_breakpoints = 2;

bool is_list(PyObject* o) { return o != nullptr && PyList_Check(o); }

// A copy of the list, so that element conversions that run Python code can't
// change the length under the reader. Null with the error set.
PyObject* snapshot(PyObject* list) { return PyList_GetSlice(list, 0, PyList_GET_SIZE(list)); }

// A number by its float value: floats, ints (bool too) and any object with
// __float__ or __index__, such as numpy's scalars. Texts and other objects are
// refused rather than read as zero.
bool element_value(PyObject* o, double& value) {
  if (PyFloat_Check(o)) {
    value = PyFloat_AS_DOUBLE(o);
    return true;
  }
  value = PyFloat_AsDouble(o);
  // PyFloat_AsDouble returns -1.0 with an error set when it fails, so -1.0 on its own is
  // ambiguous. A genuine -1.0 passes here because no error is pending.
  if (value != -1.0 || PyErr_Occurred() == nullptr) return true;
  // Only a TypeError is replaced by the uniform message naming the element's type. Other errors
  // stay as they were, such as an OverflowError from a huge int or an exception raised inside
  // __float__.
  if (PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyErr_Clear();
    raise_error(PyExc_TypeError, "Breakpoints and output values must hold numbers, not '{:s}'", Py_TYPE(o)->tp_name);
  }
  return false;
}

// Stops at the first element that isn't a number, leaving out partly filled. The table is then
// unusable anyway, because ok stays false.
bool append_values(PyObject* list, std::vector<double>& out) {
  const Py_ssize_t n = PyList_GET_SIZE(list);
  out.reserve(out.size() + static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    double v = 0.0;
    if (!element_value(PyList_GET_ITEM(list, i), v)) return false;
    out.push_back(v);
  }
  return true;
}

// At least two finite breakpoints in strictly ascending order.
bool check_axis(const std::vector<double>& bp, std::string_view name) {
  if (bp.size() < min_breakpoints) {
    raise_error(PyExc_ValueError, "{:s} must hold at least {:d} values ({:d} given)", name, min_breakpoints, bp.size());
    return false;
  }
  // An empty text means the axis passes. Otherwise the text is the complete message.
  const std::string fault = trenka::num::axis_fault(name, bp.data(), bp.size());
  if (fault.empty()) return true;
  raise_error(PyExc_ValueError, "{:s}", fault);
  return false;
}

// The separator after the last value becomes the closing bracket; with no
// values the bracket is added, so an empty list reads "[]".
void close_bracket(std::string& text) {
  // text always begins with '[', so back() is defined. For example, "[1,2," becomes "[1,2]" and
  // "[" becomes "[]".
  if (text.back() == ',') {
    text.back() = ']';
  } else {
    text += ']';
  }
}

// A bad_alloc thrown by any reserve or push_back inside body lands here, so callers only need to
// test ok.
template <typename Table, typename Body>
Table read_table(Body&& body) {
  Table t;
  try {
    t.ok = body(t);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    t.ok = false;
  }
  return t;
}

}  // namespace

// The two lists are read in pairs, so the first bad element in either list stops the read. For
// example, bp [0,1,2] and val [10,20,30] give bp {0,1,2} and val {10,20,30}, and then the axis
// check runs.
lut1d_table_t lut1d_table(PyObject* bp, PyObject* val) {
  return read_table<lut1d_table_t>([&](lut1d_table_t& t) {
    if (!is_list(bp) || !is_list(val)) {
      raise_error(PyExc_TypeError, "{:s}", not_lists);
      return false;
    }
    // Each snapshot is an owned reference and is released when the lambda returns, on every path.
    const owned_t bps{snapshot(bp)};
    const owned_t vals{snapshot(val)};
    if (bps.get() == nullptr || vals.get() == nullptr) return false;
    const Py_ssize_t n = PyList_GET_SIZE(bps.get());
    if (n != PyList_GET_SIZE(vals.get())) {
      raise_error(PyExc_ValueError, "{:s}", "Breakpoints and output values must have the same length");
      return false;
    }
    t.bp.reserve(static_cast<std::size_t>(n));
    t.val.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      double b = 0.0;
      double v = 0.0;
      if (!element_value(PyList_GET_ITEM(bps.get(), i), b)) return false;
      if (!element_value(PyList_GET_ITEM(vals.get(), i), v)) return false;
      t.bp.push_back(b);
      t.val.push_back(v);
    }
    // The axis is checked only after every element has converted, so a type error is reported
    // before an ordering fault.
    return check_axis(t.bp, trenka::num::axis_breakpoints);
  });
}

// val holds one row per row breakpoint, and each row holds one value per column breakpoint,
// flattened row after row. For example, bp1 [0,1], bp2 [0,1,2] and val [[1,2,3],[4,5,6]] give val
// {1,2,3,4,5,6}.
lut2d_table_t lut2d_table(PyObject* bp1, PyObject* bp2, PyObject* val) {
  return read_table<lut2d_table_t>([&](lut2d_table_t& t) {
    if (!is_list(bp1) || !is_list(bp2) || !is_list(val)) {
      raise_error(PyExc_TypeError, "{:s}", not_lists);
      return false;
    }
    const owned_t rows{snapshot(val)};
    const owned_t b1{snapshot(bp1)};
    const owned_t b2{snapshot(bp2)};
    if (rows.get() == nullptr || b1.get() == nullptr || b2.get() == nullptr) return false;
    if (PyList_GET_SIZE(b1.get()) != PyList_GET_SIZE(rows.get())) {
      raise_error(PyExc_ValueError, "{:s}", "Breakpoints 1 (rows) and output values must have the same length");
      return false;
    }
    if (!append_values(b1.get(), t.bp1) || !append_values(b2.get(), t.bp2)) return false;
    const Py_ssize_t n = PyList_GET_SIZE(rows.get());
    const Py_ssize_t cols = PyList_GET_SIZE(b2.get());
    t.val.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(cols));
    for (Py_ssize_t r = 0; r < n; ++r) {
      PyObject* row = PyList_GET_ITEM(rows.get(), r);
      // Rows are checked as they are reached, so a bad row stops the read after earlier rows were
      // already converted.
      if (!PyList_Check(row)) {
        raise_error(PyExc_TypeError, "{:s}", "Output values must be a list of lists");
        return false;
      }
      const owned_t cells{snapshot(row)};
      if (cells.get() == nullptr) return false;
      if (PyList_GET_SIZE(cells.get()) != cols) {
        raise_error(PyExc_ValueError, "{:s}", "Breakpoints 2 (columns) and output values must have the same length");
        return false;
      }
      if (!append_values(cells.get(), t.val)) return false;
    }
    // The && stops at a faulty row axis, so the column axis is then not checked.
    return check_axis(t.bp1, trenka::num::axis_rows) && check_axis(t.bp2, trenka::num::axis_columns);
  });
}

std::string list_text(const std::vector<double>& values) {
  std::string text = "[";
  for (const double v : values) text += trenka::format("{:g},", v);
  close_bracket(text);
  return text;
}

// Cells past the end of values read as 0. For example, values {1,2,3} with 2 rows and 2 columns
// give "[[1,2],[3,0]]", and 0 rows give "[]".
std::string matrix_text(const std::vector<double>& values, std::size_t rows, std::size_t cols) {
  std::string text = "[";
  for (std::size_t r = 0; r < rows; ++r) {
    text += '[';
    for (std::size_t c = 0; c < cols; ++c) {
      const std::size_t k = r * cols + c;
      text += trenka::format("{:g},", k < values.size() ? values[k] : 0.0);
    }
    close_bracket(text);
    text += ',';
  }
  close_bracket(text);
  return text;
}

}  // namespace morvit::fn
