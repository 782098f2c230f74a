/*
 * Builds the synoptic chart's gauges: each added series gets an ObjectGauge placed, sized and
 * coloured from its options and limits, and removing a series marks its gauge deleted instead of
 * erasing it. gauge_of matches gauges to series by pointer and skips deleted ones; add_series uses
 * it to find where the last gauge sits, remove_series_at to find what to mark.
 */
#include "ui/charts/chart_synop.h"

#include <utility>

#include "ui/charts/objects.h"

namespace selkar::tb4::ch {

namespace {

constexpr std::uint64_t synop_cleared = flag_legend_offered | flag_legend_shown;
// The fixed x span that reset_view_x sets as both data range and view.
constexpr double x_span = 0.1;
// Limits at or above this count as unset, and both fall back to the defaults.
constexpr double unset_limit = 1e100;
// Colour options of 0..255 are divided by this, so 255 gives 1.0.
constexpr double full_channel = 255.0;

// An option's value; -1 when not given.
double option(const dco_t& s, std::size_t i) { return static_cast<double>(s.options[i]); }

}  // namespace

Chart1DSynop::Chart1DSynop(std::uint64_t key) : Chart1D(key) { flags = (flags & ~synop_cleared) | flag_follows_time; }

std::uint64_t Chart1DSynop::set_flag(std::uint64_t bits) {
  if ((flags & bits) != 0) return flags;
  flags |= bits;
  return flags;
}

void Chart1DSynop::clear_flag(std::uint64_t bits) { flags &= ~bits; }

ObjectGauge* Chart1DSynop::gauge_of(const dco_t* s) const {
  if (s == nullptr) return nullptr;
  for (const auto& object : objects) {
    auto* gauge = dynamic_cast<ObjectGauge*>(object.get());
    if (gauge != nullptr && gauge->series.get() == s && gauge->geometry->deleted == 0) return gauge;
  }
  return nullptr;
}

void Chart1DSynop::add_series(std::shared_ptr<dco_t> item) {
  if (!item) return;
  // The previous gauge is that of the nearest earlier series that has one.
  const ObjectGauge* previous = nullptr;
  // Searched before the push so the new item is never its own previous.
  for (auto it = series.rbegin(); it != series.rend() && previous == nullptr; ++it) previous = gauge_of(it->get());
  series.push_back(item);
  double x = option(*item, 0), y = option(*item, 1), width = option(*item, 2);
  if (width < 1.0) width = default_width;
  double min = item->limits[0], max = item->limits[1];
  if (min >= unset_limit || max >= unset_limit) {
    min = default_min;
    max = default_max;
  }
  // The first gauge always goes to (first_x, first_y), even if its options give a position.
  if (previous == nullptr) {
    x = first_x;
    y = first_y;
  } else {
    if (x < 0.0) x = previous->geometry->px;
    // Stacks below: a previous gauge at py 4 with ph 30 gives y = 4 + 30 + 4 = 38.
    if (y < 0.0) y = previous->geometry->py + previous->geometry->ph + gap;
  }
  const gfx::rgba_t colour{static_cast<float>(option(*item, 4) / full_channel),
                           static_cast<float>(option(*item, 5) / full_channel),
                           static_cast<float>(option(*item, 6) / full_channel), 1.0f};
  objects.push_back(std::make_shared<ObjectGauge>(this, colour, x, y, width, min, max, std::move(item)));
  sort_objects();
  reset_view_x();
}

void Chart1DSynop::remove_series_at(std::size_t index) {
  if (index >= series.size()) return;
  // Marked before the erase, while series[index] is still this series.
  if (ObjectGauge* gauge = gauge_of(series[index].get())) gauge->geometry->deleted = 1;
  series.erase(series.begin() + static_cast<std::ptrdiff_t>(index));
}

void Chart1DSynop::write_script(trenka::sys::File& file, bool, bool full) { write_objects(file, {}, full); }

void Chart1DSynop::reset_view_x() {
  scaler_x->set_data_range(0.0, x_span);
  scaler_x->set_view_range(0.0, x_span);
}

}  // namespace selkar::tb4::ch
