#include "module/data/buffers/own_buffers.h"

#include <Python.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "module/data/bank.h"
#include "module/data/buffers/changed_marks.h"
#include "module/data/buffers/records.h"
#include "module/data/buffers/sample_index.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/series.h"

namespace morvit {

namespace {

using vector_t = trenka::shared_vector<double>;

// The series' own Python array of the field, or null.
ArrayObject* own_array(const TimeSeries& s, series_field_t field) {
  if (s.owner == nullptr) return nullptr;
  return as_array(field == &TimeSeries::x ? s.owner->xdata : s.owner->ydata);
}

bool holds(const TimeSeries& s, const vector_t& v) {
  if (s.x.same_buffer(v) || s.y.same_buffer(v) || s.pending_x.same_buffer(v)) return true;
  const ArrayObject* xa = own_array(s, &TimeSeries::x);
  const ArrayObject* ya = own_array(s, &TimeSeries::y);
  return (xa != nullptr && xa->data.same_buffer(v)) || (ya != nullptr && ya->data.same_buffer(v));
}

// Before a write through an array that holds no series' field: a deferred
// index becomes the array's own, and a source buffer is copied unless only
// a reader's cache names it (which then forgets it).
void own_alone(ArrayObject& a, const std::vector<const TimeSeries*>& group) {
  vector_t& v = a.data;
  if (v.deferred()) {
    v = vector_t::own_index(v.size());
    return;
  }
  const long reader_holds = source_holds(v);
  if (reader_holds < 0) return;
  if (reader_holds == 0 && !held_beyond(v, group)) {
    forget_source(v);
    return;
  }
  vector_t copy;
  copy.assign(v.size(), v.data());
  v = std::move(copy);
}

}  // namespace

bool held_beyond(const vector_t& v, const std::vector<const TimeSeries*>& group) {
  if (v.stored() == nullptr || v.use_count() <= 1 || !rd::bank) return false;
  const std::lock_guard held(rd::bank->lock);
  for (const auto& [id, s] : rd::bank->series) {
    if (!s || std::find(group.begin(), group.end(), s.get()) != group.end()) continue;
    if (holds(*s, v)) return true;
  }
  return false;
}

void own_field(const std::vector<TimeSeries*>& group, series_field_t field) {
  const std::vector<const TimeSeries*> members(group.begin(), group.end());
  std::vector<std::unique_ptr<series_pin_t>> pinned;
  for (TimeSeries* s : group) pinned.push_back(std::make_unique<series_pin_t>(*s));
  // A deferred sample index is built first, by the member and by its own
  // array alike: both then hold the one shared buffer, which the steps below
  // copy or let the member write.
  for (TimeSeries* s : group) {
    (void)(s->*field).data();
    if (ArrayObject* a = own_array(*s, field); a != nullptr && a->data.deferred()) (void)a->data.data();
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    const vector_t old = group[i]->*field;
    if (old.empty()) continue;
    const long reader_holds = source_holds(old);
    if (!held_beyond(old, members)) {
      if (reader_holds < 0) continue;
      if (reader_holds == 0) {
        forget_source(old);
        continue;
      }
    }
    // The copy holds as many elements as the longest view of the buffer.
    std::uint64_t n = old.size();
    for (TimeSeries* s : group) {
      if (const ArrayObject* a = own_array(*s, field); a != nullptr && a->data.same_buffer(old)) {
        n = std::max(n, a->data.size());
      }
    }
    vector_t copy;
    copy.assign(n, old.data());
    for (TimeSeries* s : group) {
      if (ArrayObject* a = own_array(*s, field); a != nullptr && a->data.same_buffer(old)) {
        vector_t view = copy;
        view.take_written(a->data.size());
        a->data = std::move(view);
      }
      vector_t& mine = s->*field;
      if (mine.same_buffer(old)) {
        vector_t view = copy;
        view.take_written(mine.size());
        mine = std::move(view);
      }
    }
  }
}

namespace {

// The copy before a write through a (own_before_write). `sharing` gains the
// series that may still hold a's buffer afterwards: the one whose object
// holds a, else every series holding that buffer as x or y.
void own_for_write(ArrayObject& a, std::vector<std::shared_ptr<TimeSeries>>& sharing) {
  const vector_t& v = a.data;
  // Only the array and its series: nothing to copy.
  if (v.use_count() <= 2 && !is_source(v)) return;
  if (!rd::bank) return own_alone(a, {});
  std::shared_ptr<TimeSeries> series;
  series_field_t field = &TimeSeries::x;
  {
    const std::lock_guard held(rd::bank->lock);
    const auto* self = reinterpret_cast<const PyObject*>(&a);
    for (const auto& [id, s] : rd::bank->series) {
      if (!s) continue;
      if (s->owner != nullptr && (s->owner->xdata == self || s->owner->ydata == self)) {
        series = s;
        field = s->owner->xdata == self ? &TimeSeries::x : &TimeSeries::y;
        break;
      }
      if (s->x.same_buffer(v) || s->y.same_buffer(v)) sharing.push_back(s);
    }
  }
  if (series) sharing.push_back(series);
  // An array the series no longer holds its samples in is its own.
  if (!series) return own_alone(a, {});
  if (!rd::same_samples(series.get()->*field, v)) return own_alone(a, {series.get()});
  own_field({series.get()}, field);
}

}  // namespace

void own_before_write(ArrayObject& a) {
  std::vector<std::shared_ptr<TimeSeries>> sharing;
  own_for_write(a, sharing);
  for (const auto& s : sharing) mark_written(a, *s);
  if (const auto s = loaded_for(a)) mark_written(a, *s);
}

}  // namespace morvit
