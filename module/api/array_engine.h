#pragma once
// The element engines of ombrix.Array: they apply a kernel element by element
// and return a new Array (or NotImplemented for operands they do not take).
//
//   array_binary   Array op Array   max length, the shorter operand padded with 0.0
//                  Array op number  one result per element
//                  number op Array
//   array_inplace  writes into the left Array's own (shared) buffer, then gives
//                  a new Array holding a copy of the updated elements
//   array_unary    f(element)
//
// Inputs are pinned (a copy of their vector is held) for the whole operation,
// so memory pressure during the result's allocation never frees them.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

#include "base/services/shared_vector.h"
#include "module/api/convert.h"
#include "module/api/numpy_operands.h"
#include "module/data/buffers/own_buffers.h"
#include "module/data/buffers/records.h"
#include "module/data/buffers/written_buffers.h"
#include "platform/os/large_block.h"

namespace morvit::fn {

using vector_t = trenka::shared_vector<double>;

extern PyTypeObject array_type;

// The Array record of o, or null for any other object (exact type only: the
// type cannot be subclassed).
inline ArrayObject* array_of(PyObject* o) {
  return o != nullptr && Py_IS_TYPE(o, &array_type) ? reinterpret_cast<ArrayObject*>(o) : nullptr;
}

// A new Array made by the type's new slot (no init), holding v (shared).
PyObject* array_from_vector(vector_t v, std::uint64_t reserved = 0);
// A new Array of a's length, all 0.0.
PyObject* array_like(PyObject* a);
// One element per item of a list or tuple (float conversion); null without an
// error for any other object; null with the error when an item fails.
PyObject* array_from_sequence(PyObject* sequence);
// Four interleaved partial sums combined as (p0 + p2) + (p1 + p3), added to
// init; the elements left over are added one by one.
double array_sum(const double* first, const double* end, double init);
// A new vector with its own copy of v's elements.
vector_t copy_of(const vector_t& v);

// A block of n doubles that a kernel fills completely before it becomes a
// vector's buffer (no zero-filling first).
class result_block {
 public:
  explicit result_block(std::uint64_t n) : n_(n) {
    if (n > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
    p_ = static_cast<double*>(ombrix::os::allocate_large_block(n * sizeof(double)));
    if (p_ == nullptr) throw std::bad_alloc();
  }
  ~result_block() { std::free(p_); }
  result_block(const result_block&) = delete;
  result_block& operator=(const result_block&) = delete;

  double* data() { return p_; }
  // The filled block as a vector (accounted in the memory budget).
  vector_t take() {
    vector_t v;
    double* p = std::exchange(p_, nullptr);
    v.assign_move(n_, p);
    return v;
  }

 private:
  std::uint64_t n_;
  double* p_;
};

// Element passes over many elements are split over a few threads, in shares
// of a huge page each (so that each thread faults in pages of its own); a
// pass of one share runs on the calling thread alone. Each element is
// computed exactly as in one loop, so the split never changes a result.
inline constexpr std::uint64_t pass_share = std::uint64_t{1} << 18;
// Threads of a pass: memory-bound, more than a few gain nothing.
std::size_t pass_threads();
// Runs body(lo, hi) over [0, n) in shares; the first exception is thrown
// again once every thread is done.
void split_pass(std::uint64_t n, const std::function<void(std::uint64_t, std::uint64_t)>& body);

// Kernels that call the C library per element (exp, log, pow, ...) declare
// `costly`: their passes are split; the others are bound by memory and run
// in one loop.
template <typename K>
inline constexpr bool is_costly = requires { requires K::costly; };

template <typename K, typename Body>
void element_pass(std::uint64_t n, Body body) {
  if constexpr (is_costly<K>)
    split_pass(n, body);
  else
    body(0, n);
}

template <typename K>
vector_t binary_arrays(vector_t a, vector_t b, K k) {
  const std::uint64_t na = a.size(), nb = b.size();
  const std::uint64_t common = na < nb ? na : nb;
  result_block r(na > nb ? na : nb);
  double* out = r.data();
  const double* pa = a.data();
  const double* pb = b.data();
  element_pass<K>(common, [&](std::uint64_t lo, std::uint64_t hi) {
    for (std::uint64_t i = lo; i < hi; ++i) out[i] = k(pa[i], pb[i]);
  });
  for (std::uint64_t i = common; i < na; ++i) out[i] = k(pa[i], 0.0);
  for (std::uint64_t i = common; i < nb; ++i) out[i] = k(0.0, pb[i]);
  return r.take();
}

template <typename K>
vector_t binary_scalar(vector_t a, double s, K k) {
  const std::uint64_t n = a.size();
  result_block r(n);
  double* out = r.data();
  const double* pa = a.data();
  element_pass<K>(n, [&](std::uint64_t lo, std::uint64_t hi) {
    for (std::uint64_t i = lo; i < hi; ++i) out[i] = k(pa[i], s);
  });
  return r.take();
}

template <typename K>
vector_t scalar_binary(double s, vector_t b, K k) {
  const std::uint64_t n = b.size();
  result_block r(n);
  double* out = r.data();
  const double* pb = b.data();
  element_pass<K>(n, [&](std::uint64_t lo, std::uint64_t hi) {
    for (std::uint64_t i = lo; i < hi; ++i) out[i] = k(s, pb[i]);
  });
  return r.take();
}

template <typename F>
vector_t unary(vector_t a, F f) {
  const std::uint64_t n = a.size();
  result_block r(n);
  double* out = r.data();
  const double* pa = a.data();
  if constexpr (requires { f.apply(pa, out, n); }) {
    // Kernels with a block form of their own (sqrt).
    element_pass<F>(n, [&](std::uint64_t lo, std::uint64_t hi) { f.apply(pa + lo, out + lo, hi - lo); });
  } else {
    element_pass<F>(n, [&](std::uint64_t lo, std::uint64_t hi) {
      for (std::uint64_t i = lo; i < hi; ++i) out[i] = f(pa[i]);
    });
  }
  return r.take();
}

// The other operand may be a number or a 1-D ndarray (array_operand). Throws
// python_error_t when it fails to convert or is complex.
template <typename K>
PyObject* array_binary(PyObject* left, PyObject* right, K k) {
  ArrayObject* l = array_of(left);
  ArrayObject* r = array_of(right);
  if (l != nullptr && r != nullptr) return array_from_vector(binary_arrays(l->data, r->data, k));
  if (l == nullptr && r == nullptr) Py_RETURN_NOTIMPLEMENTED;
  const array_operand_t o = array_operand(l != nullptr ? right : left);
  switch (o.kind) {
    case array_operand_t::kind_t::scalar:
      return array_from_vector(l != nullptr ? binary_scalar(l->data, o.scalar, k)
                                            : scalar_binary(o.scalar, r->data, k));
    case array_operand_t::kind_t::elements:
      return array_from_vector(l != nullptr ? binary_arrays(l->data, o.elements, k)
                                            : binary_arrays(o.elements, r->data, k));
    case array_operand_t::kind_t::other:
      break;
  }
  Py_RETURN_NOTIMPLEMENTED;
}

template <typename K>
PyObject* array_inplace(PyObject* self, PyObject* other, K k) {
  ArrayObject* a = array_of(self);
  if (a == nullptr) Py_RETURN_NOTIMPLEMENTED;
  array_operand_t o;
  if (ArrayObject* given = array_of(other)) {
    o.kind = array_operand_t::kind_t::elements;
    o.elements = given->data;
  } else {
    o = array_operand(other);
  }
  if (o.kind == array_operand_t::kind_t::other) Py_RETURN_NOTIMPLEMENTED;
  own_before_write(*a);
  note_written(a->data);
  vector_t v = a->data;
  double* p = v.data();
  if (o.kind == array_operand_t::kind_t::elements) {
    const double* q = o.elements.data();
    const std::uint64_t n = v.size() < o.elements.size() ? v.size() : o.elements.size();
    for (std::uint64_t i = 0; i < n; ++i) p[i] = k(p[i], q[i]);
  } else {
    const double s = o.scalar;
    const std::uint64_t n = v.size();
    for (std::uint64_t i = 0; i < n; ++i) p[i] = k(p[i], s);
  }
  return array_from_vector(copy_of(v));
}

template <typename F>
PyObject* array_unary(PyObject* self, F f) {
  ArrayObject* a = array_of(self);
  if (a == nullptr) Py_RETURN_NOTIMPLEMENTED;
  return array_from_vector(unary(a->data, f));
}

}  // namespace morvit::fn
