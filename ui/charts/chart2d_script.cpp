/*
 * Turns a chart's series descriptions and hand-set scaler values into lines of ombrix script text.
 * series_script_lines writes one call per series from the chart kind, the chart id and the series
 * reference. settings_script_lines writes set_chart calls only for the values that the flags mark
 * as not automatic.
 */
#include "ui/charts/chart2d_script.h"

#include "base/python/script_text.h"
#include "ui/charts/chart.h"
#include "ui/charts/scaler.h"

namespace selkar::tb4::ch {

namespace {

constexpr std::int32_t style_bool = 1;
constexpr std::int32_t style_dots = 2;

// A view still at its "not yet known" values.
bool unset(const Scaler& s) { return s.view_min == Scaler::unknown_min && s.view_max == Scaler::unknown_max; }

// Example: chart "4" with the settings "fit='exp'" gives "ombrix.set_chart(id=4, fit='exp')".
std::string set_chart(std::string_view chart, const std::string& settings) {
  return "ombrix.set_chart(id=" + std::string(chart) + ", " + settings + ")";
}

}  // namespace

std::vector<std::string> series_script_lines(std::string_view kind, std::string_view chart,
                                             std::span<const series_script_t> series) {
  std::vector<std::string> lines;
  // An empty kind yields no lines at all, even for series that carry `instead` lines.
  if (kind.empty()) return lines;
  for (const auto& s : series) {
    if (!s.instead.empty()) {
      lines.insert(lines.end(), s.instead.begin(), s.instead.end());
      continue;
    }
    // Example: kind plot, chart 3, ref name='a', side 1 and style 2 give "ombrix.plot(id=3,
    // name='a', side='right', style='dots')". Any other side or style value adds nothing.
    std::string line = "ombrix." + std::string(kind) + "(id=" + std::string(chart) + ", " + s.ref;
    if (s.side == 1) line += ", side='right'";
    if (s.style == style_bool) line += ", style='bool'";
    if (s.style == style_dots) line += ", style='dots'";
    lines.push_back(line + ")");
  }
  return lines;
}

std::vector<std::string> settings_script_lines(std::string_view chart, std::uint64_t flags, const Scaler& left,
                                               const Scaler& right) {
  using python::python_number;
  std::vector<std::string> lines;
  if (!(flags & flag_left_limits_auto) && !unset(left))
    lines.push_back(
        set_chart(chart, "lmin=" + python_number(left.view_min) + ", lmax=" + python_number(left.view_max)));
  if (!(flags & flag_right_limits_auto) && !unset(right))
    lines.push_back(
        set_chart(chart, "rmin=" + python_number(right.view_min) + ", rmax=" + python_number(right.view_max)));
  // Tick steps have no unset check, so a clear tick bit always writes the current step.
  if (!(flags & flag_left_tick_auto)) lines.push_back(set_chart(chart, "ltick=" + python_number(left.step)));
  if (!(flags & flag_right_tick_auto)) lines.push_back(set_chart(chart, "rtick=" + python_number(right.step)));
  // At most one fit line is written: exponential wins over linear, and linear wins over
  // polynomial.
  if (flags & flag_fit_exponential) {
    lines.push_back(set_chart(chart, "fit='exp'"));
  } else if (flags & flag_fit_linear) {
    lines.push_back(set_chart(chart, "fit='linear'"));
  } else if (flags & flag_fit_polynomial) {
    lines.push_back(set_chart(chart, "fit='poly'"));
  }
  return lines;
}

}  // namespace selkar::tb4::ch
