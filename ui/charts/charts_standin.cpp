/*
 * StandinChart keeps only a chart's series list and flag word. The constructor adds the line
 * kind's bits, set_flag keeps the fit bits exclusive behind the offer bit, and adding or removing
 * a series recolours by index. The drawing, range and script methods do nothing. console_record
 * hands out one list that lasts for the whole process.
 */
#include "ui/charts/charts_standin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/python/host.h"
#include "base/python/runtime.h"
#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/ilc.h"
#include "base/services/log.h"
#include "base/services/num.h"
#include "base/services/utc.h"
#include "platform/os/replace_file.h"
#include "ui/charts/console.h"
#include "ui/shell/trace.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar::tb4::ch {
namespace {

// The line kind's own bits: fits offered, time axis, follows the global time.
constexpr int kind_line = 6;
constexpr std::uint64_t line_kind_flags = 0xc00036e60;

}  // namespace

std::vector<std::string>& console_record() {
  static std::vector<std::string> record;
  return record;
}

StandinChart::StandinChart(std::uint64_t key, int type) : Chart(key), type(type) {
  // Only the line kind starts with these bits; every other type starts with the flag word Chart
  // gave it.
  if (type == kind_line) flags |= line_kind_flags;
}

bool StandinChart::has_side(int side) {
  return std::any_of(series.begin(), series.end(),
                     [side](const auto& item) { return item && item->side == static_cast<std::uint64_t>(side); });
}

// Also true for a chart with no series, since nothing is on the left.
bool StandinChart::all_right() { return !has_side(axis_left); }

bool StandinChart::any_left() { return has_side(axis_left); }

std::uint64_t StandinChart::set_flag(std::uint64_t bits) {
  // If any requested bit is already set, the whole request is refused and the word is returned
  // unchanged, so a caller can compare the result with the old word.
  if ((flags & bits) != 0) return flags;
  // Fit bits are exclusive: asking for one while another is set clears the old one and records the
  // new one in fit.fit_kind, but only while flag_fit_offered is on.
  if ((bits & flags_fit) != 0) {
    if ((flags & flag_fit_offered) == 0) return flags;
    flags &= ~flags_fit;
    fit.fit_kind = bits & flags_fit;
  }
  flags |= bits;
  return flags;
}

void StandinChart::clear_flag(std::uint64_t bits) { flags &= ~bits; }

void StandinChart::add_series(std::shared_ptr<dco_t> item) {
  series.push_back(std::move(item));
  // The colour is chosen by the new series' index, so push first.
  assign_color(series.size() - 1);
}

void StandinChart::remove_series_at(std::size_t index) {
  if (index >= series.size()) return;
  series.erase(series.begin() + static_cast<std::ptrdiff_t>(index));
  // Every later series shifts down one index, so all colours are reassigned.
  reassign_colors();
}

}  // namespace selkar::tb4::ch
