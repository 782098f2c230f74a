#pragma once
// Parameter values: a number kind is taken as it is; a text is read as a
// literal first (a number, a JSON-style list or list of lists, whose numbers
// may be nan, inf and -inf as Python prints them), and only
// otherwise evaluated as a Python expression, when an interpreter is bound.
// Expressions see the names of __main__ but bind nothing there.
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/services/shared_vector.h"
#include "base/services/var.h"
#include "blocks/result.h"

namespace trenka::eval {

// A scalar is 1 x 1 with `list` false; a flat list is n x 1; a list of lists
// is rows x columns, row-major.
struct value_t {
  std::vector<double> data;
  std::size_t rows = 0;
  std::size_t cols = 0;
  bool list = false;
};

// 0, or 12 (not a number or list of numbers), 13 (the expression failed or
// no interpreter is bound), 9 (rows of different lengths).
result_t evaluate(const var_t& parameter, value_t& out);

// What a from_workspace expression gives: a workspace TimeSeries (its
// samples, shared with the series' arrays) or one number.
struct source_t {
  bool series = false;
  double value = 0.0;
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
};

// 0, or 12 (a list, or neither a series nor a number), 13 (the expression
// failed or no interpreter is bound), 9 (a series whose x and y differ in
// length).
result_t evaluate_source(const var_t& parameter, source_t& out);

// A number kind's value, or a text that is a number literal; NaN for
// anything else. For the model times, which are never evaluated by Python.
double number(const var_t& value);

// Reads a literal without Python. False when the text is no literal at all;
// otherwise true with `code` 0, 9 or 12.
bool read_literal(std::string_view text, value_t& out, result_t& code);

}  // namespace trenka::eval
