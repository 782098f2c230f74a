// Module functions that make new objects from numbers alone: the Array
// creators, the series generators on a regular time grid and the sinc mesh.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>
#include <string>

#include "module/api/array_engine.h"
#include "module/api/array_type.h"
#include "module/api/convert.h"
#include "module/api/functions.h"
#include "module/api/grid.h"
#include "module/api/guard.h"
#include "module/api/random.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/records.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
// Converts the phase of create_sine from degrees to radians.
constexpr double degree = std::numbers::pi / 180.0;

// Sets ValueError, then throws, so the surrounding guard hands the error back to Python without
// running further steps.
[[noreturn]] void refuse(const char* text) {
  raise_error(PyExc_ValueError, "{:s}", text);
  throw python_error_t{};
}

void check_time(double xmin, double xmax, double xdiff) {
  if (xdiff <= 0) refuse("Time step (xdiff) value must be positive");
  if (xmin >= xmax) refuse("Final time value must be greater than the initial time value");
}

ArrayObject* elems(PyObject* a) { return reinterpret_cast<ArrayObject*>(a); }

// Seconds since the epoch cut to 32 bits, so two calls within one second get the same seed and the
// same values.
std::uint32_t clock_seed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// The count of an Array creator: one int argument, within the grid limit.
std::uint64_t array_count(PyObject* args, const char* name) {
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  if (n != 1) {
    raise_error(PyExc_ValueError, "Function '{:s}' takes 1 arguments ({:d} given)", name, n);
    throw python_error_t{};
  }
  PyObject* item = PyTuple_GET_ITEM(args, 0);
  if (!PyLong_Check(item)) {
    raise_error(PyExc_TypeError, "{:s}", "Argument must be an integer");
    throw python_error_t{};
  }
  const unsigned long long count = PyLong_AsUnsignedLongLong(item);
  if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw python_error_t{};
  check_grid_size(count);
  return count;
}

template <typename Fill>
PyObject* make_array(PyObject* args, const char* name, Fill fill) {
  return guard(
      [&]() -> PyObject* {
        const std::uint64_t n = array_count(args, name);
        vector_t v;
        v.resize(n);
        fill(v.data(), n);
        return array_from_vector(std::move(v));
      },
      static_cast<PyObject*>(nullptr));
}

// A new series on the grid with y all zeros; `y` points at its y values.
PyObject* grid_series(double xmin, double xmax, double xdiff, double*& y, std::uint64_t& n) {
  n = grid_count(xmin, xmax, xdiff);
  vector_t xv;
  xv.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) xv.data()[i] = static_cast<double>(i) * xdiff + xmin;
  vector_t yv;
  yv.resize(n);
  PyObject* made = create_timeseries();
  if (made == nullptr) throw python_error_t{};
  auto* self = reinterpret_cast<TimeSeriesObject*>(made);
  PyObject* xa = array_from_vector(std::move(xv));
  // ya is made only when xa succeeded. On either failure, the array that was made and the series
  // are both released.
  PyObject* ya = xa != nullptr ? array_from_vector(std::move(yv)) : nullptr;
  if (ya == nullptr) {
    Py_XDECREF(xa);
    Py_DECREF(made);
    throw python_error_t{};
  }
  // Drops whatever arrays the new series held and takes over the new references.
  Py_XSETREF(self->xdata, xa);
  Py_XSETREF(self->ydata, ya);
  // y points into the Array owned by the series, so it stays valid as long as that array lives.
  y = elems(ya)->data.data();
  return made;
}

// Valid only for a series whose xdata is an Array, as grid_series makes it.
const double* x_of(PyObject* series) {
  return elems(reinterpret_cast<TimeSeriesObject*>(series)->xdata)->data.data();
}

PyObject* grid_array(double lo, double hi, double step, std::uint64_t& n) {
  n = grid_count(lo, hi, step);
  vector_t v;
  v.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) v.data()[i] = static_cast<double>(i) * step + lo;
  return array_from_vector(std::move(v));
}

}  // namespace

PyObject* create_array_zeros(PyObject*, PyObject* args, PyObject*) {
  return make_array(args, "create_array_zeros", [](double*, std::uint64_t) {});
}

PyObject* create_array_ones(PyObject*, PyObject* args, PyObject*) {
  return make_array(args, "create_array_ones", [](double* v, std::uint64_t n) { std::fill(v, v + n, 1.0); });
}

PyObject* create_array_random(PyObject*, PyObject* args, PyObject*) {
  return make_array(args, "create_array_random", [](double* v, std::uint64_t n) {
    rnd::engine_t e(clock_seed());
    // Each value is 2 * u - 1 for a draw u from rnd::uniform, with one engine seeded per call.
    for (std::uint64_t i = 0; i < n; ++i) v[i] = 2.0 * rnd::uniform(e) - 1.0;
  });
}

PyObject* create_chirp(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        double xmin = 0, xmax = 100, xdiff = 0.01, f0 = 0, f1 = 10;
        static const char* keywords[] = {"xmin", "xmax", "xdiff", "freq_start", "freq_end", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ddddd", const_cast<char**>(keywords), &xmin, &xmax, &xdiff,
                                         &f0, &f1))
          return nullptr;
        if (f0 < 0 || f1 < 0) refuse("Frequency value must be positive");
        check_time(xmin, xmax, xdiff);
        double* y = nullptr;
        std::uint64_t n = 0;
        PyObject* made = grid_series(xmin, xmax, xdiff, y, n);
        const double* x = x_of(made);
        // Each step adds k * x[i] + f0 to p, so the phase advances faster along x. For example,
        // with xmin = 0, f0 = 0, f1 = 10, xdiff = 0.01 and n = 10000, k is 0.001, and at i = 100 p
        // is 0.001 * 0.01 * 5050 = 0.0505.
        const double k = (f1 - f0) / static_cast<double>(n);
        double p = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
          p = k * x[i] + (p + f0);
          y[i] = std::sin(two_pi * p);
        }
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* create_const(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        double value = 1, xmin = 0, xmax = 100, xdiff = 0.01;
        static const char* keywords[] = {"value", "xmin", "xmax", "xdiff", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|dddd", const_cast<char**>(keywords), &value, &xmin, &xmax,
                                         &xdiff))
          return nullptr;
        check_time(xmin, xmax, xdiff);
        double* y = nullptr;
        std::uint64_t n = 0;
        PyObject* made = grid_series(xmin, xmax, xdiff, y, n);
        std::fill(y, y + n, value);
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* create_ramp(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        double rxmin, rxmax, ymin, ymax, xmin, xmax, xdiff;
        static const char* keywords[] = {"rxmin", "rxmax", "ymin", "ymax", "xmin", "xmax", "xdiff", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ddddddd", const_cast<char**>(keywords), &rxmin, &rxmax, &ymin,
                                         &ymax, &xmin, &xmax, &xdiff))
          return nullptr;
        check_time(xmin, xmax, xdiff);
        // The ramp's own interval is checked separately from the time grid and may lie outside it.
        if (rxmin >= rxmax) refuse("Final ramp time value must be greater than the initial time value");
        double* y = nullptr;
        std::uint64_t n = 0;
        PyObject* made = grid_series(xmin, xmax, xdiff, y, n);
        const double* x = x_of(made);
        for (std::uint64_t i = 0; i < n; ++i) {
          // Example: with rxmin 10, rxmax 20, ymin 0 and ymax 5, x = 15 gives 2.5, x below 10
          // gives 0 and x above 20 gives 5.
          if (x[i] < rxmin)
            y[i] = ymin;
          else if (x[i] > rxmax)
            y[i] = ymax;
          else
            y[i] = (x[i] - rxmin) * (ymax - ymin) / (rxmax - rxmin) + ymin;
        }
        // {:g} keeps six significant digits, so arguments with more digits appear rounded in the
        // recorded call text.
        set_script(made, trenka::fmt_ns::format(
                             "ombrix.create_ramp(rxmin={:g}, rxmax={:g}, ymin={:g}, ymax={:g}, xmin={:g}, xmax={:g}, "
                             "xdiff={:g})",
                             rxmin, rxmax, ymin, ymax, xmin, xmax, xdiff));
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* create_random(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        const char* dist = nullptr;
        const char* type = nullptr;
        unsigned int seed = clock_seed();
        double ymin = 0, ymax = 1, xmin = 0, xmax = 100, xdiff = 0.01;
        static const char* keywords[] = {"dist", "type", "seed", "ymin", "ymax", "xmin", "xmax", "xdiff", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssIddddd", const_cast<char**>(keywords), &dist, &type, &seed,
                                         &ymin, &ymax, &xmin, &xmax, &xdiff))
          return nullptr;
        check_time(xmin, xmax, xdiff);
        // Compared without regard to case. Any other text, or none, selects a uniform distribution
        // and float values.
        const bool normal = dist != nullptr && iequals(dist, "normal");
        const bool integer = type != nullptr && iequals(type, "int");
        std::int32_t lo = 0;
        std::int32_t hi = 0;
        // The integer bounds apply only to the uniform integer case; normal with int rounds each
        // value instead.
        if (integer && !normal) {
          constexpr double low_limit = std::numeric_limits<std::int32_t>::min();
          constexpr double high_limit = std::numeric_limits<std::int32_t>::max();
          // Both bounds are truncated toward zero before the range test, so ymin -1.7 and ymax 3.9
          // give lo -1 and hi 3. A NaN bound fails the test.
          const double tlo = std::trunc(ymin);
          const double thi = std::trunc(ymax);
          if (!(tlo >= low_limit && tlo <= high_limit && thi >= low_limit && thi <= high_limit))
            refuse("Integer bounds (ymin, ymax) must lie within the 32-bit integer range");
          lo = static_cast<std::int32_t>(tlo);
          hi = static_cast<std::int32_t>(thi);
          if (hi < lo) refuse("Integer upper bound (ymax) must not be below the lower bound (ymin)");
        }
        double* y = nullptr;
        std::uint64_t n = 0;
        PyObject* made = grid_series(xmin, xmax, xdiff, y, n);
        rnd::engine_t e(seed);
        if (normal) {
          rnd::Normal gauss;
          for (std::uint64_t i = 0; i < n; ++i) {
            // Each draw is multiplied by ymax and then has ymin added, so the defaults 0 and 1
            // leave the draws unchanged.
            const double v = gauss(e) * ymax + ymin;
            y[i] = integer ? std::round(v) : v;
          }
        } else if (integer) {
          for (std::uint64_t i = 0; i < n; ++i) y[i] = static_cast<double>(rnd::bounded(e, lo, hi));
        } else {
          // u * (ymax - ymin) + ymin; with the defaults 0 and 1 each value is the draw u itself.
          for (std::uint64_t i = 0; i < n; ++i) y[i] = rnd::uniform(e) * (ymax - ymin) + ymin;
        }
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* create_sine(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        double freq = 1, phase = 0, amplitude = 1, xmin = 0, xmax = 100, xdiff = 0.01;
        static const char* keywords[] = {"freq", "phase", "amplitude", "xmin", "xmax", "xdiff", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|dddddd", const_cast<char**>(keywords), &freq, &phase,
                                         &amplitude, &xmin, &xmax, &xdiff))
          return nullptr;
        check_time(xmin, xmax, xdiff);
        double* y = nullptr;
        std::uint64_t n = 0;
        PyObject* made = grid_series(xmin, xmax, xdiff, y, n);
        for (std::uint64_t i = 0; i < n; ++i)
          y[i] = amplitude * std::sin(freq * two_pi * static_cast<double>(i) * xdiff + phase * degree);
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* create_step(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        double step = 50, ymin = 0, ymax = 1, xmin = 0, xmax = 100, xdiff = 0.01;
        static const char* keywords[] = {"step", "ymin", "ymax", "xmin", "xmax", "xdiff", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|dddddd", const_cast<char**>(keywords), &step, &ymin, &ymax,
                                         &xmin, &xmax, &xdiff))
          return nullptr;
        check_time(xmin, xmax, xdiff);
        double* y = nullptr;
        std::uint64_t n = 0;
        PyObject* made = grid_series(xmin, xmax, xdiff, y, n);
        // Compared against the time since the grid's start, not against x. So with xmin 10 and
        // step 50, values switch from ymin to ymax near x = 60, and a sample exactly at step
        // already takes ymax.
        for (std::uint64_t i = 0; i < n; ++i) y[i] = step > static_cast<double>(i) * xdiff ? ymin : ymax;
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* create_mesh_sinc(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        double xmin = -10, xmax = 10, xdiff = 0.5, zmin = -10, zmax = 10, zdiff = 0.5;
        static const char* keywords[] = {"xmin", "xmax", "xdiff", "zmin", "zmax", "zdiff", nullptr};
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|dddddd", const_cast<char**>(keywords), &xmin, &xmax, &xdiff,
                                         &zmin, &zmax, &zdiff))
          return nullptr;
        std::uint64_t nx = 0;
        std::uint64_t nz = 0;
        const std::uint64_t cx = grid_count(xmin, xmax, xdiff);
        const std::uint64_t cz = grid_count(zmin, zmax, zdiff);
        // Tests the product without overflowing it: when cx * cz would exceed the limit, one above
        // the limit is passed so check_grid_size refuses.
        check_grid_size(cx > max_grid_samples / cz ? max_grid_samples + 1 : cx * cz);
        PyObject* made = PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&mesh_type));
        if (made == nullptr) return nullptr;
        auto* m = reinterpret_cast<MeshObject*>(made);
        // Once the mesh exists, any later failure releases it and rethrows the error to the guard.
        try {
          Py_XSETREF(m->xdata, grid_array(xmin, xmax, xdiff, nx));
          if (m->xdata == nullptr) throw python_error_t{};
          Py_XSETREF(m->zdata, grid_array(zmin, zmax, zdiff, nz));
          if (m->zdata == nullptr) throw python_error_t{};
          const double* x = elems(m->xdata)->data.data();
          const double* z = elems(m->zdata)->data.data();
          vector_t y;
          y.resize(nx * nz);
          // Row-major by z: y[j * nx + i] is the value at x[i] and z[j].
          for (std::uint64_t j = 0; j < nz; ++j) {
            for (std::uint64_t i = 0; i < nx; ++i) {
              const double r = std::sqrt(x[i] * x[i] + z[j] * z[j]);
              // At r = 0 the value is the limit 1. For example, x = 3 and z = 4 give r = 5 and
              // sin(5) / 5.
              y.data()[j * nx + i] = r == 0 ? 1.0 : std::sin(r) / r;
            }
          }
          Py_XSETREF(m->ydata, array_from_vector(std::move(y)));
          if (m->ydata == nullptr) throw python_error_t{};
        } catch (...) {
          Py_DECREF(made);
          throw;
        }
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
