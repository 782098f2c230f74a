#pragma once
// Parameterised cases print as their `name` in test listings: put
// `using ombrix::test::PrintTo;` in the namespace that holds the case types.
#include <ostream>

namespace ombrix::test {

template <typename T>
  requires requires(const T& c) { c.name; }
void PrintTo(const T& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace ombrix::test
