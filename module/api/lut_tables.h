#pragma once
// Lookup tables read from Python lists, and the texts that name them.
//
// A table is read whole before anything is computed: both kinds check that
// they got lists of the right shapes, convert every element to a double and
// check each axis of breakpoints (at least two, finite, strictly ascending), so
// the interpolation kernels only ever see tables they can bracket in.
#include <Python.h>

#include <cstddef>
#include <string>
#include <vector>

namespace morvit::fn {

struct lut1d_table_t {
  std::vector<double> bp;   // breakpoints
  std::vector<double> val;  // output values, one per breakpoint
  bool ok = false;          // false: the Python error is set
};

struct lut2d_table_t {
  std::vector<double> bp1;  // row breakpoints
  std::vector<double> bp2;  // column breakpoints
  std::vector<double> val;  // |bp1| rows of |bp2| values, row after row
  bool ok = false;          // false: the Python error is set
};

// Null arguments count as "not a list".
lut1d_table_t lut1d_table(PyObject* bp, PyObject* val);
lut2d_table_t lut2d_table(PyObject* bp1, PyObject* bp2, PyObject* val);

// "[1,2.5]": every value with {:g}; "[]" when there are none.
std::string list_text(const std::vector<double>& values);
// "[[1,2],[3,4]]" for rows x cols values laid out row after row.
std::string matrix_text(const std::vector<double>& values, std::size_t rows, std::size_t cols);

}  // namespace morvit::fn
