// The numbers behind the spectrum, histogram and heat-map charts, handed back
// to Python as tuples.
//
//   entry: real-time refusal -> parse -> ini < end -> series check and load
//          -> sample window [lower_bound(ini) held at n - 1, upper_bound(end))
//          -> base library kernel -> tuples
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/services/dsp_fft.h"
#include "base/services/dsp_heatmap.h"
#include "base/services/dsp_histogram.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/owned.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/records.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

namespace dsp = trenka::dsp;

// All three functions refuse a window with fewer samples than this.
constexpr std::uint64_t min_window = 3;
constexpr int default_bins = 8;
// Default column and row count for heatmapdata; default_bins above is the histdata default.
constexpr int default_cells = 30;
// Bins and heat-map cells are held to this range, so that a stray argument
// cannot ask for gigabytes of counters.
constexpr int min_cells = 3;
constexpr int max_cells = 1000;
// With these defaults every double lies in [ini, end], so leaving both out selects the whole
// series.
constexpr double lowest_time = std::numeric_limits<double>::lowest();
constexpr double highest_time = std::numeric_limits<double>::max();

// A null from a Python constructor means its error is already set, so throwing python_error_t is
// enough to stop the build.
owned_t checked(PyObject* made) {
  if (made == nullptr) throw python_error_t{};
  return owned_t(made);
}

PyObject* float_tuple(const double* values, std::uint64_t count) {
  owned_t t = checked(PyTuple_New(static_cast<Py_ssize_t>(count)));
  for (std::uint64_t i = 0; i < count; ++i)
    PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), checked(PyFloat_FromDouble(values[i])).release());
  return t.release();
}

PyObject* text_of(const std::string& text) {
  // "replace" turns invalid UTF-8 bytes into replacement characters instead of failing.
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* text_tuple(const std::vector<std::string>& texts) {
  owned_t t = checked(PyTuple_New(static_cast<Py_ssize_t>(texts.size())));
  for (std::size_t i = 0; i < texts.size(); ++i)
    PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), checked(text_of(texts[i])).release());
  return t.release();
}

// The samples of a loaded series in [ini, end]. x and y are paired up to the
// shorter of the two arrays.
dsp::arg_t sample_window(PyObject* series, double ini, double end) {
  const auto* record = reinterpret_cast<TimeSeriesObject*>(series);
  const ArrayObject* xa = as_array(record->xdata);
  const ArrayObject* ya = as_array(record->ydata);
  dsp::arg_t w;
  // A missing x or y array returns the default window.
  if (xa == nullptr || ya == nullptr) return w;
  const std::uint64_t n = std::min(xa->data.size(), ya->data.size());
  if (n == 0) return w;
  const double* x = xa->data.data();
  w.x = x;
  w.y = ya->data.data();
  // Needs x sorted ascending. With x = 0,1,2,3,4, ini 1.5 and end 3, first is 2 and end is 4,
  // giving samples 2 and 3. With ini 10, lower_bound gives 5, which is held at 4, and end is 5.
  const auto first = static_cast<std::uint64_t>(std::lower_bound(x, x + n, ini) - x);
  w.first = std::min(first, n - 1);
  w.end = static_cast<std::uint64_t>(std::upper_bound(x, x + n, end) - x);
  return w;
}

// For example, 0 gives 3 and 5000 gives 1000.
int clamp_cells(int asked) { return std::clamp(asked, min_cells, max_cells); }

// Runs a series check with any error already set kept aside: when the check
// fails too, its error wins, else the earlier one is put back. True when the
// check passed.
bool check_after(PyObject* series) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  // Fetching also clears the indicator, so check_timeseries runs with no error pending.
  PyErr_Fetch(&type, &value, &trace);
  const bool ok = check_timeseries(series) != nullptr;
  if (ok || type == nullptr) {
    if (type != nullptr) PyErr_Restore(type, value, trace);
    return ok;
  }
  // The check failed after an earlier error, so the earlier error's references are dropped and the
  // check's own error stays set.
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  return false;
}

}  // namespace

PyObject* fftdata(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("fftdata");
        // The empty keyword makes the series positional-only.
        static const char* keywords[] = {"", "ini", "end", nullptr};
        PyObject* series = nullptr;
        double ini = lowest_time;
        double end = highest_time;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|dd", const_cast<char**>(keywords), &series, &ini, &end))
          return nullptr;
        // Written as !(ini < end) so that a NaN bound is refused too.
        if (!(ini < end)) return raise_error(PyExc_ValueError, "{:s}", "Final time must be greater than initial time");
        if (check_timeseries(series) == nullptr) return nullptr;
        const dsp::arg_t window = sample_window(series, ini, end);
        if (dsp::samples(window) < min_window)
          return raise_error(PyExc_ValueError, "{:s}", "Not enough samples to compute FFT");
        // Windows shorter than ten samples estimate the sampling period from
        // the steps they have; nothing past the window is read.
        // The bins go straight into the two tuples.
        const auto count = static_cast<Py_ssize_t>(dsp::fft_bins(window));
        owned_t freq = checked(PyTuple_New(count));
        // Both tuples are sized from fft_bins before the kernel runs, and each callback fills slot
        // k of each.
        owned_t amp = checked(PyTuple_New(count));
        bool failed = false;
        dsp::fft_amplitudes(window, [&](std::uint64_t k, double f, double a) {
          // After a failure, later bins are ignored.
          if (failed) return;
          PyObject* fo = PyFloat_FromDouble(f);
          PyObject* ao = fo != nullptr ? PyFloat_FromDouble(a) : nullptr;
          // If either float fails, the one made is released and nothing is stored at k.
          if (ao == nullptr) {
            Py_XDECREF(fo);
            failed = true;
            return;
          }
          PyTuple_SET_ITEM(freq.get(), static_cast<Py_ssize_t>(k), fo);
          PyTuple_SET_ITEM(amp.get(), static_cast<Py_ssize_t>(k), ao);
        });
        if (failed) throw python_error_t{};
        // PyTuple_Pack takes its own references to the two tuples.
        return PyTuple_Pack(2, freq.get(), amp.get());
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* histdata(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("histdata");
        static const char* keywords[] = {"", "ini", "end", "nbins", nullptr};
        PyObject* series = nullptr;
        double ini = lowest_time;
        double end = highest_time;
        int nbins = default_bins;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|ddi", const_cast<char**>(keywords), &series, &ini, &end,
                                         &nbins))
          return nullptr;
        if (!(ini < end)) return raise_error(PyExc_ValueError, "{:s}", "Final time must be greater than initial time");
        if (check_timeseries(series) == nullptr) return nullptr;
        const dsp::arg_t window = sample_window(series, ini, end);
        if (dsp::samples(window) < min_window)
          return raise_error(PyExc_ValueError, "{:s}", "Not enough samples to compute histogram");
        // nbins is clamped, so nbins=1 asks for 3 bins.
        const dsp::histogram_t h = dsp::histogram(window, static_cast<std::size_t>(clamp_cells(nbins)));
        // Only indices present in every vector are used. The edges take part only in this length.
        const std::size_t bins = std::min({h.edges.size(), h.counts.size(), h.labels.size()});
        owned_t result = checked(PyTuple_New(static_cast<Py_ssize_t>(bins)));
        for (std::size_t i = 0; i < bins; ++i) {
          owned_t label = checked(text_of(h.labels[i]));
          owned_t count = checked(PyFloat_FromDouble(h.counts[i]));
          // Each entry is a (label, count) pair, with the count as a float.
          PyTuple_SET_ITEM(result.get(), static_cast<Py_ssize_t>(i),
                           checked(PyTuple_Pack(2, label.get(), count.get())).release());
        }
        return result.release();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* heatmapdata(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("heatmapdata");
        // Both series are positional-only.
        static const char* keywords[] = {"", "", "ini", "end", "cols", "rows", nullptr};
        PyObject* first = nullptr;
        PyObject* second = nullptr;
        double ini = lowest_time;
        double end = highest_time;
        int cols = default_cells;
        int rows = default_cells;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|ddii", const_cast<char**>(keywords), &first, &second, &ini,
                                         &end, &cols, &rows))
          return nullptr;
        if (!(ini < end)) return raise_error(PyExc_ValueError, "{:s}", "Final time must be greater than initial time");
        // The second series is checked even when the first failed; the error
        // set last is the one reported.
        const bool first_ok = check_timeseries(first) != nullptr;
        const bool second_ok = check_after(second);
        if (!first_ok || !second_ok) return nullptr;
        // Columns and rows are clamped separately, and the kernel takes rows first.
        const std::size_t n_cols = static_cast<std::size_t>(clamp_cells(cols));
        const std::size_t n_rows = static_cast<std::size_t>(clamp_cells(rows));
        const dsp::arg_t a = sample_window(first, ini, end);
        const dsp::arg_t b = sample_window(second, ini, end);
        // Either window being too short refuses the whole heat map.
        if (dsp::samples(a) < min_window || dsp::samples(b) < min_window)
          return raise_error(PyExc_ValueError, "{:s}", "Not enough samples to compute heatmap");
        const dsp::heatmap_t h = dsp::heatmap(a, b, n_rows, n_cols);
        // A zero maximum is reported as an empty selection.
        if (h.max == 0.0)
          return raise_error(PyExc_ValueError, "{:s}",
                             "It was not possible to compute the heatmap with selected range");
        owned_t grid = checked(PyTuple_New(static_cast<Py_ssize_t>(h.grid.size())));
        for (std::size_t r = 0; r < h.grid.size(); ++r)
          PyTuple_SET_ITEM(grid.get(), static_cast<Py_ssize_t>(r), float_tuple(h.grid[r].data(), h.grid[r].size()));
        owned_t xlabels = checked(text_tuple(h.xlabels));
        owned_t ylabels = checked(text_tuple(h.ylabels));
        // The result is (grid, xlabels, ylabels): one float tuple per row, then the two label
        // tuples.
        return PyTuple_Pack(3, grid.get(), xlabels.get(), ylabels.get());
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
