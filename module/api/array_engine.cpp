/*
 * Shared machinery of the Array element engines: splitting a pass into huge-page shares over a few
 * threads, making Array objects from vectors or Python sequences, a four-lane sum, and an unshared
 * copy of a vector.
 */
#include "module/api/array_engine.h"

#include <algorithm>
#include <cstring>

#include "module/api/guard.h"
#include "module/data/readers/text_chunks.h"

namespace morvit::fn {

namespace {

constexpr std::uint64_t lanes = 4;

}  // namespace

std::size_t pass_threads() {
  constexpr std::size_t most = 4;
  return std::min(most, rd::hardware_threads());
}

void split_pass(std::uint64_t n, const std::function<void(std::uint64_t, std::uint64_t)>& body) {
  // The number of shares is rounded up. For n = 600000 there are 3 shares, the last covering
  // [524288, 600000).
  const auto shares = static_cast<std::size_t>((n + pass_share - 1) / pass_share);
  if (shares <= 1) {
    body(0, n);
    return;
  }
  rd::run_chunks(shares, pass_threads(), [&](std::size_t s) {
    const std::uint64_t lo = s * pass_share;
    body(lo, std::min(n, lo + pass_share));
  });
}

PyObject* array_from_vector(vector_t v, std::uint64_t reserved) {
  // Calling tp_new directly skips __init__, so the fields are set here.
  PyObject* o = array_type.tp_new(&array_type, nullptr, nullptr);
  if (o == nullptr) throw python_error_t{};
  auto* a = reinterpret_cast<ArrayObject*>(o);
  a->reserved = reserved;
  a->data = std::move(v);
  return o;
}

PyObject* array_like(PyObject* a) {
  ArrayObject* source = array_of(a);
  vector_t v;
  // A non-Array argument yields an empty Array.
  v.resize(source != nullptr ? source->data.size() : 0);
  return array_from_vector(std::move(v));
}

PyObject* array_from_sequence(PyObject* sequence) {
  if (!PyList_Check(sequence) && !PyTuple_Check(sequence)) return nullptr;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(sequence);
  vector_t v;
  v.resize(static_cast<std::uint64_t>(n));
  // Items are read by index each time: float() of one item may run Python
  // code that changes the list.
  for (Py_ssize_t i = 0; i < n && i < PySequence_Fast_GET_SIZE(sequence); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(sequence, i);
    Py_INCREF(item);
    const double value = PyFloat_AsDouble(item);
    Py_DECREF(item);
    // A real -1.0 is only a failure when an error is also set.
    if (value == -1.0 && PyErr_Occurred()) return nullptr;
    v[static_cast<std::uint64_t>(i)] = value;
  }
  return array_from_vector(std::move(v));
}

double array_sum(const double* first, const double* end, double init) {
  const std::uint64_t n = static_cast<std::uint64_t>(end - first);
  // For n = 10, whole is 8: the lanes sum elements 0 to 7, and the tail loop adds 8 and 9.
  const std::uint64_t whole = n - n % lanes;
  if (n >= lanes) {
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
    for (std::uint64_t j = 0; j < whole; j += lanes) {
      p0 += first[j];
      p1 += first[j + 1];
      p2 += first[j + 2];
      p3 += first[j + 3];
    }
    init += (p0 + p2) + (p1 + p3);
  }
  for (std::uint64_t i = n >= lanes ? whole : 0; i < n; ++i) init += first[i];
  return init;
}

vector_t copy_of(const vector_t& v) {
  // Holding its own handle keeps v's buffer alive while result_block allocates.
  const vector_t pinned = v;
  result_block r(pinned.size());
  // Skipped for an empty vector, whose data pointer may be null.
  if (pinned.size()) std::memcpy(r.data(), pinned.data(), pinned.size() * sizeof(double));
  return r.take();
}

}  // namespace morvit::fn
