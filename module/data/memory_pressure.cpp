// Unloading under memory pressure, run by every reservation of the memory
// budget before it is accounted:
//
//   budget holds?            -> return
//   Python objects reachable without the interpreter lock? -> return (the next
//                               reservation made under the lock does the work)
//   candidates (under the Bank's lock): loaded series that can load again,
//               unchanged in memory, not pinned, with no member the user set
//               on their object, whose samples nobody holds but
//               series, their own Python objects and readers keeping a source
//               buffer (a shared x is freed once its last series lets go)
//   oldest stamp first (outside the lock): the object lets go of its arrays,
//               the series of x and y; stop once the budget holds
//
// An Array held anywhere else (a variable, an operation, a chart's copy) keeps
// its series loaded, so unloading never takes samples from anyone: what it
// drops can always be read again from the sources.
#include <Python.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/services/mem.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/buffers/sample_index.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/buffers/user_members.h"
#include "module/data/buffers/written_buffers.h"
#include "module/data/readers/live_source.h"
#include "module/data/readers/reader.h"
#include "module/data/series.h"

namespace morvit::rd {

namespace {

bool over_budget() { return trenka::mem::memory_used.load() >= trenka::mem::memory_bank.load(); }

// Every reader can give the samples again; a live window cannot be read again.
bool reloadable(const TimeSeries& s) {
  if (s.readers.empty()) return false;
  for (const auto& reader : s.readers) {
    if (!reader->reloadable() || dynamic_cast<const LiveSource*>(reader.get()) != nullptr) return false;
  }
  return true;
}

// The series' own Python array sharing v's buffer, or null.
PyObject* own_array(const TimeSeries& s, PyObject* TimeSeriesObject::*field, const trenka::shared_vector<double>& v) {
  if (s.owner == nullptr) return nullptr;
  PyObject* o = s.owner->*field;
  ArrayObject* a = as_array(o);
  return a != nullptr && same_samples(a->data, v) ? o : nullptr;
}

// The holders of each buffer the series know of: the series (x, y, a pending
// x), their own arrays and the readers that keep a source buffer. A buffer
// with no other holder holds samples nobody else uses.
using holders_t = std::unordered_map<const double*, long>;

void count_holders(const TimeSeries& s, holders_t& holders) {
  auto add = [&](const trenka::shared_vector<double>& v, PyObject* TimeSeriesObject::*field) {
    // A deferred index holds no memory (and is not built here).
    if (v.stored() == nullptr) return;
    auto [it, fresh] = holders.try_emplace(v.stored(), 0);
    if (fresh) it->second = std::max(0L, source_holds(v));
    it->second += 1;
    if (field != nullptr && own_array(s, field, v) != nullptr) it->second += 1;
  };
  add(s.x, &TimeSeriesObject::xdata);
  add(s.y, &TimeSeriesObject::ydata);
  add(s.pending_x, nullptr);
}

// Held by the series, by its object's array when nobody else holds that, and
// otherwise only by the series and readers counted in holders.
bool held_by_series_only(const TimeSeries& s, PyObject* TimeSeriesObject::*field,
                         const trenka::shared_vector<double>& v, const holders_t& holders) {
  PyObject* array = own_array(s, field, v);
  if (array != nullptr && Py_REFCNT(array) != 1) return false;
  if (v.deferred()) return true;
  const auto it = holders.find(v.stored());
  return it != holders.end() && v.use_count() == it->second;
}

bool candidate(TimeSeries& s, const holders_t& holders) {
  if (!s.loaded() || s.pins.load() > 0 || s.modified || !reloadable(s)) return false;
  // An object that may not load again keeps what it has.
  if (s.owner != nullptr && (s.owner->flags & flag_loadable) == 0) return false;
  // The next read takes the member the user set on the object, and the series
  // then counts as changed in memory: it stays loaded meanwhile.
  if (s.owner != nullptr && holds_user_member(*s.owner)) return false;
  // Written through one of its Arrays: the sources no longer give these samples.
  if (was_written(s.x.stored()) || was_written(s.y.stored())) {
    s.modified = true;
    return false;
  }
  return held_by_series_only(s, &TimeSeriesObject::xdata, s.x, holders) &&
         held_by_series_only(s, &TimeSeriesObject::ydata, s.y, holders);
}

// The object lets go of its arrays (the last holder frees them), the series of
// its samples.
void unload(TimeSeries& s) {
  PyObject* xa = own_array(s, &TimeSeriesObject::xdata, s.x);
  PyObject* ya = own_array(s, &TimeSeriesObject::ydata, s.y);
  if (xa != nullptr) s.owner->xdata = nullptr;
  if (ya != nullptr) s.owner->ydata = nullptr;
  s.x.reset();
  s.y.reset();
  Py_XDECREF(xa);
  Py_XDECREF(ya);
}

}  // namespace

void Bank::on_memory_pressure() {
  if (!over_budget()) return;
  // Series and their Python arrays are only touched under the interpreter lock.
  if (Py_IsInitialized() && !PyGILState_Check()) return;

  // Oldest first; of equal stamps the first met is taken in this pass.
  std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<TimeSeries>> oldest;
  holders_t holders;
  {
    std::lock_guard<std::mutex> held(lock);
    for (const auto& [id, s] : series) {
      if (s) count_holders(*s, holders);
    }
    for (const auto& [id, s] : series) {
      if (s && candidate(*s, holders)) oldest.emplace(s->stamp, s);
    }
  }
  // Arrays are released outside the lock. A buffer several series share is
  // freed when the last of them lets go: each unload takes one holder off.
  for (const auto& [stamp, s] : oldest) {
    if (!candidate(*s, holders)) continue;
    const double* x = s->x.stored();
    const double* y = s->y.stored();
    const bool x_array = own_array(*s, &TimeSeriesObject::xdata, s->x) != nullptr;
    const bool y_array = own_array(*s, &TimeSeriesObject::ydata, s->y) != nullptr;
    unload(*s);
    holders[x] -= 1 + (x_array ? 1 : 0);
    holders[y] -= 1 + (y_array ? 1 : 0);
    if (!over_budget()) break;
  }
}

}  // namespace morvit::rd
