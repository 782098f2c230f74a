// Unloading under memory pressure, run by every reservation of the memory
// budget before it is accounted:
//
//   budget holds?            -> return
//   Python objects reachable without the interpreter lock? -> return (the next
//                               reservation made under the lock does the work)
//   candidates: loaded series that can load again, held by nobody but the
//               series and its own Python arrays, not being loaded right now
//   oldest stamp first: empty the Python arrays, reset x and y, stop once the
//               budget holds
#include <Python.h>

#include <map>

#include "base/services/mem.h"
#include "module/data/bank.h"
#include "module/data/live_source.h"
#include "module/data/reader.h"
#include "module/data/records.h"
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
ArrayObject* own_array(const TimeSeries& s, PyObject* TimeSeriesObject::*field,
                       const trenka::shared_vector<double>& v) {
  if (s.owner == nullptr) return nullptr;
  ArrayObject* a = as_array(s.owner->*field);
  return a != nullptr && a->data.data() == v.data() ? a : nullptr;
}

bool candidate(const TimeSeries& s) {
  if (!s.loaded() || s.loading || !reloadable(s)) return false;
  // Another holder (a chart's copy, a reader that keeps it) keeps it loaded.
  const long expected = own_array(s, &TimeSeriesObject::ydata, s.y) ? 2 : 1;
  return s.y.use_count() == expected;
}

}  // namespace

void Bank::on_memory_pressure() {
  if (!over_budget()) return;
  // Series and their Python arrays are only touched under the interpreter lock.
  if (Py_IsInitialized() && !PyGILState_Check()) return;

  std::lock_guard<std::mutex> held(lock);
  // Oldest first; of equal stamps the first met is taken in this pass.
  std::map<std::chrono::steady_clock::time_point, TimeSeries*> oldest;
  for (const auto& [id, s] : series) {
    if (s && candidate(*s)) oldest.emplace(s->stamp, s.get());
  }
  for (const auto& [stamp, s] : oldest) {
    if (ArrayObject* xa = own_array(*s, &TimeSeriesObject::xdata, s->x)) xa->data.reset();
    if (ArrayObject* ya = own_array(*s, &TimeSeriesObject::ydata, s->y)) ya->data.reset();
    s->x.reset();
    s->y.reset();
    if (!over_budget()) break;
  }
}

}  // namespace morvit::rd
