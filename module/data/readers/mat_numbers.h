#pragma once
// The numbers of a MAT numeric array as the reader hands them out: each
// stored number (of whatever type the file stores it in) cast to the array's
// class, as the MAT library would, then picked by its place in the array.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "module/data/readers/mat_tags.h"

namespace morvit::rd {

// The numbers asked of a numeric array that holds `elements` of them: those at
// start, start + stride, ... (n of them).
struct number_pick_t {
  std::size_t elements = 0;
  std::size_t start = 0;
  std::size_t stride = 1;
  std::size_t n = 0;

  // The last element picked.
  std::size_t last() const { return start + (n - 1) * stride; }
  // Whether the numbers picked lie among `count` stored ones.
  bool within(std::uint64_t count) const {
    return n > 0 && stride > 0 && count == elements && start < count && (n - 1) <= (count - 1 - start) / stride;
  }
};

// The bytes one stored number of a data type takes; 0 for no numeric type.
inline std::size_t size_of_type(std::uint32_t type) {
  using namespace mat5;
  switch (type) {
    case mi_int8:
    case mi_uint8:
      return 1;
    case mi_int16:
    case mi_uint16:
      return 2;
    case mi_int32:
    case mi_uint32:
    case mi_single:
      return 4;
    case mi_double:
    case mi_int64:
    case mi_uint64:
      return 8;
    default:
      return 0;
  }
}

namespace numbers_detail {

// The stored value at p as type S, in the machine's byte order.
template <typename S>
S stored(const unsigned char* p, bool swap) {
  unsigned char b[sizeof(S)];
  std::memcpy(b, p, sizeof(S));
  if (swap) std::reverse(b, b + sizeof(S));
  S v;
  std::memcpy(&v, b, sizeof(S));
  return v;
}

// A stored number as T. A floating-point number stored for an integer class is
// held to the class's range (NaN as 0), where a plain cast is undefined.
template <typename T, typename S>
T cast_to(S v) {
  if constexpr (std::is_integral_v<T> && std::is_floating_point_v<S>) {
    if (v != v) return 0;
    if (v <= static_cast<S>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<S>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  }
  return static_cast<T>(v);
}

template <typename S, typename T, typename Out>
void convert_run(const unsigned char* data, bool swap, std::size_t first, std::size_t count, const number_pick_t& pick,
                 Out* out) {
  if (pick.stride == 1 && !swap) {
    // Consecutive numbers in the machine's order: one plain loop.
    const std::size_t from = std::max(first, pick.start);
    const std::size_t to = std::min(first + count, pick.start + pick.n);
    for (std::size_t e = from; e < to; ++e) {
      S v;
      std::memcpy(&v, data + (e - first) * sizeof(S), sizeof(S));
      out[e - pick.start] = static_cast<Out>(cast_to<T>(v));
    }
    return;
  }
  std::size_t i = first <= pick.start ? 0 : (first - pick.start + pick.stride - 1) / pick.stride;
  for (; i < pick.n; ++i) {
    const std::size_t e = pick.start + i * pick.stride;
    if (e >= first + count) break;
    out[i] = static_cast<Out>(cast_to<T>(stored<S>(data + (e - first) * sizeof(S), swap)));
  }
}

}  // namespace numbers_detail

// Converts the stored elements [first, first + count) of data type `type` held
// at data (`swap`: in the other byte order) to the class T, those of them
// picked into out (as Out: T, or the samples' double).
template <typename T, typename Out = T>
void convert_picked(std::uint32_t type, const unsigned char* data, bool swap, std::size_t first, std::size_t count,
                    const number_pick_t& pick, Out* out) {
  using namespace mat5;
  using numbers_detail::convert_run;
  switch (type) {
    case mi_int8:
      return convert_run<std::int8_t, T>(data, swap, first, count, pick, out);
    case mi_uint8:
      return convert_run<std::uint8_t, T>(data, swap, first, count, pick, out);
    case mi_int16:
      return convert_run<std::int16_t, T>(data, swap, first, count, pick, out);
    case mi_uint16:
      return convert_run<std::uint16_t, T>(data, swap, first, count, pick, out);
    case mi_int32:
      return convert_run<std::int32_t, T>(data, swap, first, count, pick, out);
    case mi_uint32:
      return convert_run<std::uint32_t, T>(data, swap, first, count, pick, out);
    case mi_single:
      return convert_run<float, T>(data, swap, first, count, pick, out);
    case mi_double:
      return convert_run<double, T>(data, swap, first, count, pick, out);
    case mi_int64:
      return convert_run<std::int64_t, T>(data, swap, first, count, pick, out);
    case mi_uint64:
      return convert_run<std::uint64_t, T>(data, swap, first, count, pick, out);
    default:
      return;
  }
}

}  // namespace morvit::rd
