#pragma once
// Texts and numbers written into generated Python code.
#include <string>
#include <string_view>

namespace python {

// A Python str literal that reads back as exactly `text` (UTF-8): single
// quotes, with backslashes, quotes and control characters escaped the way
// repr() does, so no text can end the literal early.
std::string python_literal(std::string_view text);

// A float literal that reads back as exactly `value`; infinities and NaN as
// float('inf'), float('-inf') and float('nan').
std::string python_number(double value);

// True when a script may bind `name`: a Python identifier, not a keyword and
// not "ombrix". The caller holds the interpreter lock.
bool bindable_name(const std::string& name);

}  // namespace python
