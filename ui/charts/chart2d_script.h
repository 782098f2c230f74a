#pragma once
// The statements a 2D chart writes into the workspace script: one per series
// that rebuilds it on the chart, then the settings a user changed by hand.
// Every text and number goes in as a Python literal.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace selkar::tb4::ch {

class Scaler;

// What the line of one series needs.
struct series_script_t {
  std::string ref;         // the series' script reference: "name=..." or "obj=..., ..."
  std::uint64_t side = 0;  // 0 left, 1 right
  std::int32_t style = 0;  // 0 line, 1 Boolean, 2 dots
  // Written in place of the line when not empty (a series the script cannot
  // name: script_lost_lines).
  std::vector<std::string> instead;
};

// "ombrix.<kind>(id=<chart>, <ref>[, side='right'][, style='bool'|'dots'])"
// per series, in order, or the series' `instead` lines; nothing for an empty
// kind.
std::vector<std::string> series_script_lines(std::string_view kind, std::string_view chart,
                                             std::span<const series_script_t> series);

// The set_chart statements of the settings: the left and right limits where
// their automatic bits are clear (not while a view is still unset), the left
// and right tick steps likewise, then the first fit kind set.
std::vector<std::string> settings_script_lines(std::string_view chart, std::uint64_t flags, const Scaler& left,
                                               const Scaler& right);

}  // namespace selkar::tb4::ch
