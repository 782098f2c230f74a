#pragma once
// Texts and numbers written into generated Python code. A script stays valid
// UTF-8 whatever the texts hold: a byte that is not part of a UTF-8 character
// is written as the escape \udcXX (XX its value), the way Python's
// surrogateescape rule reads such a byte, so os.fsencode and the module's path
// arguments turn the text back into the same bytes.
#include <string>
#include <string_view>
#include <vector>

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

// What a guard prints when its statements fail,
// "<subject> '<name>' <outcome>: <error>", or with `shown`
// "<subject> '<name>' ('<shown>') <outcome>: <error>" (both texts as
// literals); with `unbind` it then drops the variable `name` (a name a script
// may bind), so that every later use fails as in a fresh interpreter.
// `subject` and `outcome` are plain words.
struct guard_report_t {
  std::string_view subject;
  std::string_view name;
  std::string_view outcome;
  std::string_view shown;
  bool unbind = false;
};

// Statements in a guard of their own, one element a line: "try:", every
// statement with its first line indented (the lines that continue it stay as
// written and in its element, for they may lie inside a string; an empty one
// stays empty), then an except clause that says so (guard_report_t) and lets
// the script go on.
std::vector<std::string> python_guard(const std::vector<std::string>& statements, const guard_report_t& report);
std::vector<std::string> python_guard(const std::vector<std::string>& statements, std::string_view subject,
                                      std::string_view name, std::string_view outcome);

// The line a guard prints, "print('<subject> %r <outcome>: %s' % (<name>, <error>))",
// with `error` given as Python code (the caught error, or a literal).
std::string python_report(const guard_report_t& report, std::string_view error);
std::string python_report(std::string_view subject, std::string_view name, std::string_view outcome,
                          std::string_view error);

// "globals().pop('<name>', None)": drops a variable whether it is bound or not.
std::string python_unbind(std::string_view name);

// True when a script may bind `name`: a Python identifier, not a keyword and
// not "ombrix". The caller holds the interpreter lock.
bool bindable_name(const std::string& name);

}  // namespace python
