#pragma once
// Python variable names made from file and node names, for the statements the
// window writes.
#include <string>
#include <string_view>

namespace selkar {

// Carriage returns, line feeds and double quotes are removed; a leading digit
// gets "_" put in front, any other leading character that is not an ASCII
// letter or "_" becomes "_", and every later character that is not an ASCII
// letter, digit or "_" becomes "_" (one per byte, as the module names series);
// an empty text gives "_". A name that Python cannot bind (a
// keyword, "__debug__") or that would hide the module ("ombrix") gets a
// trailing "_". Needs no interpreter.
std::string python_identifier(std::string_view text);

// True when a statement can use `name` as it is: ASCII letters, digits and
// "_", not starting with a digit, not a keyword, not "__debug__".
bool is_plain_name(std::string_view name);

}  // namespace selkar
