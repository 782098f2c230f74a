// Unloading under memory pressure, run by every reservation of the memory
// budget before it is accounted:
//
//   budget holds?            -> return
//   Python objects reachable without the interpreter lock? -> return (the next
//                               reservation made under the lock does the work)
//   candidates (under the Bank's lock): loaded series that can load again,
//               unchanged in memory, not pinned, whose samples nobody holds but
//               the series and its own Python object
//   oldest stamp first (outside the lock): the object lets go of its arrays,
//               the series of x and y; stop once the budget holds
//
// An Array held anywhere else (a variable, an operation, a chart's copy) keeps
// its series loaded, so unloading never takes samples from anyone: what it
// drops can always be read again from the sources.
#include <Python.h>

#include <map>
#include <memory>
#include <vector>

#include "base/services/mem.h"
#include "module/data/bank.h"
#include "module/data/live_source.h"
#include "module/data/reader.h"
#include "module/data/records.h"
#include "module/data/series.h"
#include "module/data/written_buffers.h"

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
  return a != nullptr && a->data.data() == v.data() ? o : nullptr;
}

// Held by the series, by its object's array when there is one, and by nobody else.
bool held_by_series_only(const TimeSeries& s, PyObject* TimeSeriesObject::*field,
                         const trenka::shared_vector<double>& v) {
  PyObject* array = own_array(s, field, v);
  if (array != nullptr && Py_REFCNT(array) != 1) return false;
  return v.use_count() == (array != nullptr ? 2 : 1);
}

bool candidate(TimeSeries& s) {
  if (!s.loaded() || s.pins.load() > 0 || s.modified || !reloadable(s)) return false;
  // An object that may not load again keeps what it has.
  if (s.owner != nullptr && (s.owner->flags & flag_loadable) == 0) return false;
  // Written through one of its Arrays: the sources no longer give these samples.
  if (was_written(s.x.data()) || was_written(s.y.data())) {
    s.modified = true;
    return false;
  }
  return held_by_series_only(s, &TimeSeriesObject::xdata, s.x) && held_by_series_only(s, &TimeSeriesObject::ydata, s.y);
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
  {
    std::lock_guard<std::mutex> held(lock);
    for (const auto& [id, s] : series) {
      if (s && candidate(*s)) oldest.emplace(s->stamp, s);
    }
  }
  // Arrays are released outside the lock.
  for (const auto& [stamp, s] : oldest) {
    if (!candidate(*s)) continue;
    unload(*s);
    if (!over_budget()) break;
  }
}

}  // namespace morvit::rd
