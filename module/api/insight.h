#pragma once
// The scan behind ombrix.insight: level crossings of one series that happen at
// the same offset before every rising edge of an event.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvit::fn {

// Times of the rising edges of (x, y): samples i >= 1 whose predecessor is
// exactly 0.0 and that are not 0.0 themselves.
std::vector<double> rising_edges(const double* x, const double* y, std::uint64_t n);

// Appends one text per crossing of the series (x, y) that holds before every
// edge; `name` starts each text. Offsets are taken from the first edge and
// looked for up to `window` seconds before it.
void insight_scan(std::string_view name, const double* x, const double* y, std::uint64_t n,
                  const std::vector<double>& edges, double window, std::vector<std::string>& texts);

}  // namespace morvit::fn
