#pragma once
// Texts of the axis tick labels, each from a tick value and the axis' tick
// step (the resolution). A chart picks one by its flag word: time axes use
// `format_tick_time`, logarithmic ones `format_tick_log10`, all others
// `format_tick_number`.
#include <string>

namespace selkar::tb4::ch {

// The value with as many decimals as the resolution (the step between
// labels) needs to be written, up to six: labels 2.5 apart read "2.5",
// "5.0". Steps below 1e-6, and coarse steps of values beyond 1e10, in the
// exponent form of `trenka::str::from_flt`.
std::string format_tick_number(double value, double resolution);

// The value as a time by the global time format: 1 clock time, 2 Unix time,
// 3 GPS time, any other a plain number.
std::string format_tick_time(double value, double resolution);
// The same with the time format given.
std::string format_tick_time(double value, double resolution, int time_format);

// "10" with the decade's exponent in superscript digits ("10⁻²" for 0.01);
// empty unless log10 of the value lies within 1e-4 of its truncation toward
// zero, and empty for values not above 0 or not finite.
std::string format_tick_log10(double value, double resolution);

}  // namespace selkar::tb4::ch
