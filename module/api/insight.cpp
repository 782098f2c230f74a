// ombrix.insight: finds level crossings in the series of a container that come
// at the same offset before every rising edge of an event signal.
//
//   event -> rising edges -> each top-level series of the pool -> insight_scan
//         -> the collected texts, printed once all series are scanned
#include "module/api/insight.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/services/format.h"
#include "module/api/array_engine.h"
#include "module/api/container_type.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/owned.h"
#include "module/api/timeseries_ops.h"
#include "module/api/timeseries_type.h"
#include "module/data/container.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

constexpr double default_window = 10.0;

// The sample "at t": the first one at or after t, else the last one (n > 0).
std::uint64_t sample_at(const double* x, std::uint64_t n, double t) {
  const auto i = static_cast<std::uint64_t>(std::lower_bound(x, x + n, t) - x);
  return i < n ? i : n - 1;
}

// A crossing between samples j and j + 1 before the first edge: the level is
// the value at j, the direction that of the step.
struct candidate_t {
  bool down = false;
  double level = 0.0;

  bool holds(double before, double after) const {
    return down ? (before >= level && after < level) : (before <= level && after > level);
  }
};

bool type_named(PyObject* o, const char* name) { return std::strcmp(Py_TYPE(o)->tp_name, name) == 0; }

using ts_ops::pinned_samples;
using pinned_t = ts_ops::samples_t;


}  // namespace

std::vector<double> rising_edges(const double* x, const double* y, std::uint64_t n) {
  std::vector<double> edges;
  for (std::uint64_t i = 1; i < n; ++i)
    if (y[i - 1] == 0.0 && y[i] != 0.0) edges.push_back(x[i]);
  return edges;
}

void insight_scan(std::string_view name, const double* x, const double* y, std::uint64_t n,
                  const std::vector<double>& edges, double window, std::vector<std::string>& texts) {
  if (n == 0 || edges.size() < 2) return;
  const std::uint64_t i0 = sample_at(x, n, edges[0]);
  for (std::uint64_t k = 1; k <= i0; ++k) {
    const std::uint64_t j = i0 - k;
    const double d = edges[0] - x[j];
    if (!(d < window)) return;
    candidate_t c;
    if (y[j] > y[j + 1]) {
      c.down = true;
    } else if (!(y[j + 1] > y[j])) {
      continue;  // no step, or an unordered (NaN) one
    }
    c.level = y[j];
    bool held = true;
    for (std::size_t m = 1; m < edges.size() && held; ++m) {
      const std::uint64_t i = sample_at(x, n, edges[m] - d);
      if (!(edges[m] - x[i] < window)) return;
      // The last sample has no successor, so no crossing can be seen there.
      held = i + 1 < n && c.holds(y[i], y[i + 1]);
    }
    if (!held) continue;
    texts.push_back(trenka::format("{:s}, {:g} seconds before every occurrence, {:s} {:g}.", name, d,
                                   c.down ? "decreased to below" : "increased to above", c.level));
  }
}

PyObject* insight(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("insight");
        static const char* keywords[] = {"event", "pool", "window", nullptr};
        PyObject* event = nullptr;
        PyObject* pool = nullptr;
        double window = default_window;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|d", const_cast<char**>(keywords), &event, &pool, &window))
          return nullptr;
        if (!type_named(event, "TimeSeries") || timeseries_of(event) == nullptr)
          return raise_error(PyExc_TypeError, "{:s}", "'Event' must be a ombrix.TimeSeries object");
        ContainerObject* box = type_named(pool, "Container") ? container_of(pool) : nullptr;
        if (box == nullptr) return raise_error(PyExc_TypeError, "{:s}", "'Pool' must be a ombrix.Container object");
        PyObject* loaded = timeseries_load(event);
        if (loaded == nullptr) return nullptr;
        Py_DECREF(loaded);
        const pinned_t e = pinned_samples(event);
        const std::vector<double> edges = rising_edges(e.x.data(), e.y.data(), e.n);
        if (edges.size() < 2)
          return raise_error(PyExc_Exception, "{:s}",
                             "There must be at least two rising edge moments in the 'Event' object");

        std::vector<std::string> texts;
        if (const std::shared_ptr<Container> held = box->held) {
          // A copy of the map: loading may run code that changes it.
          const series_map_t family = held->family;
          // The pool's series read together first: one pass per file.
          std::vector<owned_t> members;
          std::vector<PyObject*> objects;
          for (const auto& [key, weak] : family) {
            const std::shared_ptr<TimeSeries> s = weak.lock();
            if (!s || s->owner == nullptr || reinterpret_cast<PyObject*>(s->owner) == event) continue;
            objects.push_back(reinterpret_cast<PyObject*>(s->owner));
            Py_INCREF(objects.back());
            members.emplace_back(objects.back());
          }
          timeseries_load_many(objects);
          for (const auto& [key, weak] : family) {
            const std::shared_ptr<TimeSeries> s = weak.lock();
            if (!s || s->owner == nullptr) continue;
            auto* o = reinterpret_cast<PyObject*>(s->owner);
            if (o == event) continue;
            Py_INCREF(o);
            const owned_t strong{o};
            if (!load_or_leave_out(o)) continue;
            const pinned_t p = pinned_samples(o);
            insight_scan(s->main_name, p.x.data(), p.y.data(), p.n, edges, window, texts);
          }
        }
        for (const std::string& text : texts) notice("{:s}", text);
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
