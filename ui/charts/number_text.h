#pragma once
// How chart labels, panels and gauges print numbers. Every form prints a NaN
// as "nan": whatever its sign bit, a NaN has no sign to show.
#include <string>

namespace selkar::tb4::ch {

// The value, with a NaN's sign bit cleared.
double unsigned_nan(double value);
// The general form with 6 significant digits ("{:g}").
std::string general_text(double value);
// Six decimals ("{:f}").
std::string fixed_text(double value);
// `decimals` decimals.
std::string decimals_text(double value, int decimals);
// As many digits as `resolution` asks for (trenka::str::from_flt).
std::string resolution_text(double value, double resolution);
// Fixed notation in its shortest round-trip form.
std::string shortest_fixed_text(double value);

}  // namespace selkar::tb4::ch
