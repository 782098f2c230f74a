#pragma once
// Texts and numbers written into generated Python code. A script stays valid
// UTF-8 whatever the texts hold: a byte that is not part of a UTF-8 character
// is written as the escape \udcXX (XX its value), the way Python's
// surrogateescape rule reads such a byte, so os.fsencode and the module's path
// arguments turn the text back into the same bytes.
#include <string>
#include <string_view>

namespace python {

// A Python str literal that reads back as exactly `text`: single quotes, with
// backslashes, quotes and control characters escaped the way repr() does, so
// no text can end the literal early.
std::string python_literal(std::string_view text);

// A float literal that reads back as exactly `value`; infinities and NaN as
// float('inf'), float('-inf') and float('nan').
std::string python_number(double value);

// A comment "# text" that stays on its one line: line breaks and other control
// characters become spaces.
std::string python_comment(std::string_view text);

// True when a script may bind `name`: a Python identifier, not a keyword and
// not "ombrix". The caller holds the interpreter lock.
bool bindable_name(const std::string& name);

}  // namespace python
