/*
 * Implements FlagChart's flag word and series list: the constructor seeds the line kind's bits,
 * set_flag enforces the exclusive fit group, and adding or removing series keeps colors assigned
 * by position.
 */
#include "tests/support/flag_chart.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace ombrix::test {
namespace {

namespace ch = selkar::tb4::ch;

// The line kind's own bits: fits offered, time axis, follows the global time.
constexpr int kind_line = 6;
constexpr std::uint64_t line_kind_flags = 0xc00036e60;

}  // namespace

FlagChart::FlagChart(std::uint64_t key, int type) : Chart(key), type(type) {
  if (type == kind_line) flags |= line_kind_flags;
}

bool FlagChart::has_side(int side) {
  // Null entries are skipped.
  return std::any_of(series.begin(), series.end(),
                     [side](const auto& item) { return item && item->side == static_cast<std::uint64_t>(side); });
}

bool FlagChart::all_right() { return !has_side(ch::axis_left); }

bool FlagChart::any_left() { return has_side(ch::axis_left); }

std::uint64_t FlagChart::set_flag(std::uint64_t bits) {
  // Any overlap with bits already set leaves the word untouched, so requested bits that are not
  // yet set are dropped as well.
  if ((flags & bits) != 0) return flags;
  if ((bits & ch::flags_fit) != 0) {
    // Fit bits are refused unless the chart offers fits; otherwise the old fit bit is cleared
    // first, so the new one replaces it and fit_kind records it.
    if ((flags & ch::flag_fit_offered) == 0) return flags;
    flags &= ~ch::flags_fit;
    fit.fit_kind = bits & ch::flags_fit;
  }
  flags |= bits;
  return flags;
}

void FlagChart::clear_flag(std::uint64_t bits) { flags &= ~bits; }

void FlagChart::add_series(std::shared_ptr<ch::dco_t> item) {
  series.push_back(std::move(item));
  assign_color(series.size() - 1);
}

void FlagChart::remove_series_at(std::size_t index) {
  if (index >= series.size()) return;
  series.erase(series.begin() + static_cast<std::ptrdiff_t>(index));
  // Erasing shifts later series down one index, so every color is recomputed.
  reassign_colors();
}

}  // namespace ombrix::test
