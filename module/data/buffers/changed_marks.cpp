/*
 * Sets the flag that says Python changed a series' x or y on the series' object. The object is
 * reached directly, through a series' owner, or from an Array by looking up its registration id in
 * the bank.
 */
#include "module/data/buffers/changed_marks.h"

#include <mutex>

#include "base/python/module_records.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/series.h"

namespace morvit {

void mark_changed(TimeSeriesObject& o, series_field_t field) {
  if (!o.series) return;
  // Any field other than x sets the y flag.
  o.flags |=
      field == &TimeSeries::x ? python::records::flag_x_changed_in_python : python::records::flag_y_changed_in_python;
}

void mark_changed(const TimeSeries& s, series_field_t field) {
  if (s.owner != nullptr) mark_changed(*s.owner, field);
}

std::shared_ptr<TimeSeries> loaded_for(const ArrayObject& a) {
  // Id 0 means no load tagged the Array.
  if (a.series_id == 0 || !rd::bank) return nullptr;
  const std::lock_guard held(rd::bank->lock);
  return rd::bank->find(a.series_id);
}

void mark_written(const ArrayObject& a, const TimeSeries& s) {
  // After the copy before a write, a series whose samples the write reaches
  // holds a's very buffer.
  if (s.x.same_buffer(a.data)) mark_changed(s, &TimeSeries::x);
  if (s.y.same_buffer(a.data)) mark_changed(s, &TimeSeries::y);
}

}  // namespace morvit
