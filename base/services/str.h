#pragma once
#include <string>

namespace trenka::str {

// The value written with a precision chosen from the resolution.
std::string from_flt(double value, double resolution);

}  // namespace trenka::str
