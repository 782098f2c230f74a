// The methods of ombrix.Array.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "module/api/array_engine.h"
#include "module/api/array_type.h"
#include "module/api/elem_kernels.h"
#include "module/api/guard.h"
#include "module/api/keyword_method.h"
#include "module/api/sum_keywords.h"
#include "module/data/report.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvit::fn {

namespace {

// Base of round's scale factor, raised to the requested number of digits.
constexpr double ten = 10.0;

// Casts without a type check, so callers pass only an Array as self; it returns the live member,
// and callers copy it when they need to hold the values.
const vector_t& data_of(PyObject* self) { return reinterpret_cast<ArrayObject*>(self)->data; }

PyObject* clone(PyObject* self, PyObject*) {
  // The new Array gets its values through copy_of and keeps the source's reserved value; extra
  // positional arguments are accepted and ignored under METH_VARARGS.
  return guard(
      [&] { return array_from_vector(copy_of(data_of(self)), reinterpret_cast<ArrayObject*>(self)->reserved); },
      static_cast<PyObject*>(nullptr));
}

PyObject* to_list(PyObject* self, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        // The local copy holds a share of the buffer for the whole loop, so the values stay alive
        // while each float is allocated.
        const vector_t v = data_of(self);
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.size()));
        if (list == nullptr) return nullptr;
        for (std::uint64_t i = 0; i < v.size(); ++i) {
          PyObject* item = PyFloat_FromDouble(v[i]);
          // On failure the list is released together with the items already placed in it; the
          // slots not yet filled are still null.
          if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
          }
          // PyList_SET_ITEM takes over the item's reference, so no decref follows.
          PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        }
        return list;
      },
      static_cast<PyObject*>(nullptr));
}

// The mean as a sum of v[i] / n in index order. The divisions run two at a
// time (each quotient is the one a single division gives), beside the
// additions, which keep their order: the result is the plain loop's.
double mean_in_order(const double* p, std::uint64_t n) {
  // Each term is v[i] / n rather than one division of the total, so p = {1, 2, 3} gives 1/3 + 2/3
  // + 3/3. With n = 0 no loop runs and the result is 0.0, with no division.
  const double count = static_cast<double>(n);
  double sum = 0.0;
  std::uint64_t i = 0;
#if defined(__SSE2__)
  const __m128d divisor = _mm_set1_pd(count);
  // Pairs run while two values remain; for n = 5 they cover indices 0 to 3, and the scalar loop
  // below handles index 4.
  for (; i + 2 <= n; i += 2) {
    const __m128d q = _mm_div_pd(_mm_loadu_pd(p + i), divisor);
    // The low lane is added first, then the high lane, so the additions follow index order.
    sum += _mm_cvtsd_f64(q);
    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
  }
#endif
  for (; i < n; ++i) sum += p[i] / count;
  return sum;
}

PyObject* avg(PyObject* self, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        const vector_t v = data_of(self);
        return PyFloat_FromDouble(mean_in_order(v.data(), v.size()));
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* sum(PyObject* self, PyObject*, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        // The keywords numpy's np.sum passes are checked first: they may run
        // Python code.
        const double initial = kwargs != nullptr ? sum_initial(kwargs) : 0.0;
        const vector_t v = data_of(self);
        // initial is the sum's starting value, 0.0 when no keywords are given.
        return PyFloat_FromDouble(array_sum(v.begin(), v.end(), initial));
      },
      static_cast<PyObject*>(nullptr));
}

// The count tests, each as one element's test and as a two-lane mask (all
// ones where it holds), with the same IEEE rules: NaN fails every test but
// `ne`, which it passes.
struct eq_test {
  double w;
  bool operator()(double x) const { return x == w; }
#if defined(__SSE2__)
  __m128d lanes(__m128d x) const { return _mm_cmpeq_pd(x, _mm_set1_pd(w)); }
#endif
};
struct ne_test {
  double w;
  bool operator()(double x) const { return x != w; }
#if defined(__SSE2__)
  __m128d lanes(__m128d x) const { return _mm_cmpneq_pd(x, _mm_set1_pd(w)); }
#endif
};
struct gt_test {
  double w;
  bool operator()(double x) const { return x > w; }
#if defined(__SSE2__)
  __m128d lanes(__m128d x) const { return _mm_cmpgt_pd(x, _mm_set1_pd(w)); }
#endif
};
struct lt_test {
  double w;
  bool operator()(double x) const { return x < w; }
#if defined(__SSE2__)
  __m128d lanes(__m128d x) const { return _mm_cmplt_pd(x, _mm_set1_pd(w)); }
#endif
};
struct bt_test {
  double lo;
  double hi;
  // Both limits are exclusive: with lo = 1 and hi = 3, of the values 1, 2 and 3 only 2 counts; lo
  // >= hi counts nothing.
  bool operator()(double x) const { return lo < x && x < hi; }
#if defined(__SSE2__)
  __m128d lanes(__m128d x) const {
    return _mm_and_pd(_mm_cmplt_pd(_mm_set1_pd(lo), x), _mm_cmplt_pd(x, _mm_set1_pd(hi)));
  }
#endif
};

template <typename Test>
std::uint64_t count_range(const double* p, std::uint64_t lo, std::uint64_t hi, const Test& test) {
  // The share is half-open: both loops stop before hi.
  std::uint64_t count = 0;
  std::uint64_t i = lo;
#if defined(__SSE2__)
  // Each lane subtracts its mask (-1 where the test holds).
  __m128i lanes = _mm_setzero_si128();
  // Example with gt_test w = 2 over {1, 5, 3}: the pair (1, 5) gives masks (0, -1), so the lanes
  // become (0, 1); the scalar tail adds 1 for 3, for a count of 2.
  for (; i + 2 <= hi; i += 2) lanes = _mm_sub_epi64(lanes, _mm_castpd_si128(test.lanes(_mm_loadu_pd(p + i))));
  alignas(16) std::uint64_t parts[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
  count = parts[0] + parts[1];
#endif
  // Picks up a last odd element, or every element where SSE2 is not compiled in.
  for (; i < hi; ++i) count += test(p[i]) ? 1 : 0;
  return count;
}

// A count is the same in any order: shares are counted by a few threads.
template <typename Test>
PyObject* count_if(PyObject* self, const Test& test) {
  const vector_t v = data_of(self);
  const double* p = v.data();
  // Each share adds its count with one atomic add, so no share's count is lost when shares finish
  // together.
  std::atomic<std::uint64_t> total{0};
  // v pins the Array's values for as long as the threads read through p.
  split_pass(v.size(), [&](std::uint64_t lo, std::uint64_t hi) { total += count_range(p, lo, hi, test); });
  return PyLong_FromUnsignedLongLong(total.load());
}

// The common body of count_eq, count_gt, count_lt and count_ne.
template <typename Test>
PyObject* count_impl(PyObject* self, PyObject* args) {
  return guard(
      [&]() -> PyObject* {
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (n != 1)
          return raise_error(PyExc_ValueError, "Function '{:s}' takes 1 arguments ({:d} given)", "count_impl", n);
        return count_if(self, Test{float_of(PyTuple_GET_ITEM(args, 0))});
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* count_bt(PyObject* self, PyObject* args) {
  return guard(
      [&]() -> PyObject* {
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        // Exactly two arguments: the lower limit, then the upper limit.
        if (n != 2)
          return raise_error(PyExc_ValueError, "Function '{:s}' takes 2 arguments ({:d} given)", "count_bt", n);
        const double lo = float_of(PyTuple_GET_ITEM(args, 0));
        const double hi = float_of(PyTuple_GET_ITEM(args, 1));
        return count_if(self, bt_test{lo, hi});
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* count_eq(PyObject* self, PyObject* args) { return count_impl<eq_test>(self, args); }
PyObject* count_gt(PyObject* self, PyObject* args) { return count_impl<gt_test>(self, args); }
PyObject* count_lt(PyObject* self, PyObject* args) { return count_impl<lt_test>(self, args); }
PyObject* count_ne(PyObject* self, PyObject* args) { return count_impl<ne_test>(self, args); }

template <typename K>
PyObject* logical(PyObject* self, PyObject* args, const char* name) {
  return guard(
      [&]() -> PyObject* {
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (n != 1) return raise_error(PyExc_ValueError, "Function '{:s}' takes 1 arguments ({:d} given)", name, n);
        // The other operand goes to the same engine and kernel as the &, | and ^ operators, so
        // a.logical_and(b) gives what a & b gives.
        return array_binary(self, PyTuple_GET_ITEM(args, 0), K{});
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* logical_and(PyObject* self, PyObject* args) {
  return logical<kernel::logical_and>(self, args, "logical_and");
}
PyObject* logical_or(PyObject* self, PyObject* args) { return logical<kernel::logical_or>(self, args, "logical_or"); }
PyObject* logical_xor(PyObject* self, PyObject* args) {
  return logical<kernel::logical_xor>(self, args, "logical_xor");
}

PyObject* round_array(PyObject* self, PyObject* args) {
  return guard(
      [&]() -> PyObject* {
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (n > 1) return raise_error(PyExc_Exception, "{:s}", "Wrong number of arguments");
        long long digits = 0;
        if (n == 1) {
          PyObject* given = PyTuple_GET_ITEM(args, 0);
          if (!PyLong_Check(given)) return raise_error(PyExc_Exception, "{:s}", "Precision must be an integer");
          digits = PyLong_AsLongLong(given);
          // -1 is a valid digit count, so only a pending Python error, such as an int beyond long
          // long, makes it a failure.
          if (digits == -1) throw_if_python_error();
        }
        // Rounding works on the vector from copy_of, and the result is a new Array built without
        // self's reserved value.
        vector_t v = copy_of(data_of(self));
        if (digits == 0) {
          for (double& x : v) x = std::round(x);
        } else {
          // Scale, round, scale back: with digits = 2, 3.14159 becomes round(314.159) / 100 =
          // 3.14; with digits = -2, p is 0.01 and 1234 becomes 12 / 0.01 = 1200.
          const double p = std::pow(ten, static_cast<double>(digits));
          for (double& x : v) x = std::round(x * p) / p;
        }
        return array_from_vector(std::move(v));
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace

PyObject* array_logical_not(PyObject* self, PyObject*) {
  // Also reached as the ~ operator through invert_slot in array_type.cpp.
  return guard([&] { return array_unary(self, kernel::logical_not{}); }, static_cast<PyObject*>(nullptr));
}

// Methods that take no parameters are still declared METH_VARARGS and ignore any positional
// arguments; sum goes through with_keywords to accept numpy's keywords; the all-null entry ends
// the table.
PyMethodDef array_methods[] = {
    {"clone", clone, METH_VARARGS, "Clone ombrix.Array and its content"},
    {"to_list", to_list, METH_VARARGS, "Convert ombrix.Array to standard Python list"},
    {"avg", avg, METH_VARARGS, "Return ombrix.Array's average value"},
    {"sum", with_keywords<sum>(), METH_VARARGS | METH_KEYWORDS, "Return ombrix.Array's values sum"},
    {"count_bt", count_bt, METH_VARARGS, "Return number of elements that are between the specified limits"},
    {"count_eq", count_eq, METH_VARARGS, "Return number of elements that are equal to the argument"},
    {"count_gt", count_gt, METH_VARARGS, "Return number of elements that are greater than the argument"},
    {"count_lt", count_lt, METH_VARARGS, "Return number of elements that are less than the argument"},
    {"count_ne", count_ne, METH_VARARGS, "Return number of elements that are not equal to the argument"},
    {"logical_and", logical_and, METH_VARARGS,
     "Return new ombrix.Array with 0's and 1's, result from logical and operation"},
    {"logical_or", logical_or, METH_VARARGS,
     "Return new ombrix.Array with 0's and 1's, result from logical or operation"},
    {"logical_not", array_logical_not, METH_NOARGS,
     "Return new ombrix.Array with 0's and 1's, result from logical not operation"},
    {"logical_xor", logical_xor, METH_VARARGS,
     "Return new ombrix.Array with 0's and 1's, result from logical xor operation"},
    {"__round__", round_array, METH_VARARGS,
     "Return ombrix.Array rounded to ndigits precision after the decimal point"},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace morvit::fn
