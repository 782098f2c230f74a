#include "module/data/buffers/user_members.h"

#include "base/services/format.h"
#include "module/data/buffers/records.h"
#include "module/data/series.h"

namespace morvit {

namespace {

using vector_t = trenka::shared_vector<double>;

// A buffer of the series' own, so that a write through the series never
// reaches the user's Array. An index not built yet stays one.
vector_t copy_of(const vector_t& v) {
  if (v.deferred()) return vector_t::index(v.size());
  vector_t copy;
  copy.assign(v.size(), v.data());
  return copy;
}

}  // namespace

ArrayObject* set_by_user(const TimeSeriesObject& o, series_field_t field) {
  if (!o.series) return nullptr;
  ArrayObject* a = as_array(field == &TimeSeries::x ? o.xdata : o.ydata);
  // A read tags the arrays it gives with the series' id; the tag stays when
  // the series later moves its samples to another buffer (a copy before a
  // write, a live window's new size).
  return a != nullptr && a->series_id != o.series->id ? a : nullptr;
}

bool holds_user_member(const TimeSeriesObject& o) {
  return set_by_user(o, &TimeSeries::x) != nullptr || set_by_user(o, &TimeSeries::y) != nullptr;
}

members_differ_t::members_differ_t(const std::string& series, std::uint64_t x, std::uint64_t y)
    : std::runtime_error(
          trenka::fmt_ns::format("Series '{:s}': x and y must have the same length ({:d} and {:d})", series, x, y)) {}

void take_user_members(TimeSeries& s, const TimeSeriesObject& o) {
  const ArrayObject* ux = set_by_user(o, &TimeSeries::x);
  const ArrayObject* uy = set_by_user(o, &TimeSeries::y);
  if (ux == nullptr && uy == nullptr) return;
  const std::uint64_t nx = ux != nullptr ? ux->data.size() : s.x.size();
  const std::uint64_t ny = uy != nullptr ? uy->data.size() : s.y.size();
  if (nx != ny) throw members_differ_t(s.main_name, nx, ny);
  // A copy reserves memory, which may unload series: not this one.
  const series_pin_t pinned(s);
  vector_t x = ux != nullptr ? copy_of(ux->data) : s.x;
  vector_t y = uy != nullptr ? copy_of(uy->data) : s.y;
  s.x = std::move(x);
  s.y = std::move(y);
  s.modified = true;
}

}  // namespace morvit
