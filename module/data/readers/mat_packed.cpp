#include "module/data/readers/mat_packed.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "module/data/readers/mat_tags.h"

namespace morvit::rd {

namespace {

constexpr std::uint32_t mi_int8 = 1;
constexpr std::uint32_t mi_uint8 = 2;
constexpr std::uint32_t mi_int16 = 3;
constexpr std::uint32_t mi_uint16 = 4;
constexpr std::uint32_t mi_int32 = 5;
constexpr std::uint32_t mi_uint32 = 6;
constexpr std::uint32_t mi_single = 7;
constexpr std::uint32_t mi_double = 9;
constexpr std::uint32_t mi_int64 = 12;
constexpr std::uint32_t mi_uint64 = 13;
constexpr std::uint32_t mi_matrix = 14;
// Compressed bytes read from the file at a time.
constexpr std::size_t read_block = std::size_t{1} << 16;

std::uint32_t word(const unsigned char* p, bool swap) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return swap ? __builtin_bswap32(v) : v;
}

std::size_t size_of_type(std::uint32_t type) {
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

// The inflated bytes of one compressed element, in order.
class packed_reader_t {
 public:
  packed_reader_t(int fd, const packed_place_t& place) : fd_(fd), place_(place) {}

  // The next n bytes into out, or past them when out is null; false when the
  // element does not hold them.
  bool read(unsigned char* out, std::size_t n) {
    if (!stream_.ready()) return false;
    z_stream& z = stream_.get();
    while (n > 0) {
      if (ended_) return false;
      if (z.avail_in == 0 && !refill()) return false;
      unsigned char* to = out != nullptr ? out : skipped_;
      const std::size_t want = std::min<std::size_t>(n, out != nullptr ? UINT32_MAX : sizeof skipped_);
      z.next_out = to;
      z.avail_out = static_cast<uInt>(want);
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END) return false;
      const std::size_t got = want - z.avail_out;
      if (out != nullptr) out += got;
      n -= got;
      ended_ = result == Z_STREAM_END;
    }
    return true;
  }

  // A data element's tag: its type and byte count; a small element's data
  // (at most 4 bytes, inside the tag) go to small.
  bool tag(std::uint32_t& type, std::uint32_t& bytes, bool& small, unsigned char (&data)[4]) {
    unsigned char raw[8];
    if (!read(raw, sizeof raw)) return false;
    const std::uint32_t first = word(raw, swap_);
    small = (first >> 16) != 0;
    if (small) {
      type = first & 0xffff;
      bytes = first >> 16;
      std::memcpy(data, raw + 4, sizeof data);
      return bytes <= sizeof data;
    }
    type = first;
    bytes = word(raw + 4, swap_);
    return true;
  }

  // Past the next data element, its padding included.
  bool skip_element() {
    std::uint32_t type = 0, bytes = 0;
    bool small = false;
    unsigned char data[4];
    if (!tag(type, bytes, small, data)) return false;
    return small || read(nullptr, (std::uint64_t{bytes} + 7) / 8 * 8);
  }

  void set_swap(bool swap) { swap_ = swap; }

 private:
  bool refill() {
    if (taken_ >= place_.bytes) return false;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block_, place_.bytes - taken_));
    if (!read_exactly(fd_, place_.at + taken_, block_, n)) return false;
    taken_ += n;
    z_stream& z = stream_.get();
    z.next_in = block_;
    z.avail_in = static_cast<uInt>(n);
    return true;
  }

  inflate_stream_t stream_;
  int fd_;
  packed_place_t place_;
  bool swap_ = false;
  bool ended_ = false;
  std::uint64_t taken_ = 0;  // compressed bytes read from the file
  unsigned char block_[read_block];
  unsigned char skipped_[read_block];
};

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

// Converts the stored elements [first, first + count) held at data, those of
// them asked for (start, start + stride, ... n of them) into out.
template <typename S, typename T>
void convert_run(const unsigned char* data, bool swap, std::size_t first, std::size_t count, std::size_t start,
                 std::size_t stride, std::size_t n, T* out) {
  std::size_t i = first <= start ? 0 : (first - start + stride - 1) / stride;
  for (; i < n; ++i) {
    const std::size_t e = start + i * stride;
    if (e >= first + count) break;
    out[i] = cast_to<T>(stored<S>(data + (e - first) * sizeof(S), swap));
  }
}

template <typename T>
void convert_as(std::uint32_t type, const unsigned char* data, bool swap, std::size_t first, std::size_t count,
                std::size_t start, std::size_t stride, std::size_t n, T* out) {
  switch (type) {
    case mi_int8:
      return convert_run<std::int8_t>(data, swap, first, count, start, stride, n, out);
    case mi_uint8:
      return convert_run<std::uint8_t>(data, swap, first, count, start, stride, n, out);
    case mi_int16:
      return convert_run<std::int16_t>(data, swap, first, count, start, stride, n, out);
    case mi_uint16:
      return convert_run<std::uint16_t>(data, swap, first, count, start, stride, n, out);
    case mi_int32:
      return convert_run<std::int32_t>(data, swap, first, count, start, stride, n, out);
    case mi_uint32:
      return convert_run<std::uint32_t>(data, swap, first, count, start, stride, n, out);
    case mi_single:
      return convert_run<float>(data, swap, first, count, start, stride, n, out);
    case mi_double:
      return convert_run<double>(data, swap, first, count, start, stride, n, out);
    case mi_int64:
      return convert_run<std::int64_t>(data, swap, first, count, start, stride, n, out);
    case mi_uint64:
      return convert_run<std::uint64_t>(data, swap, first, count, start, stride, n, out);
    default:
      return;
  }
}

}  // namespace

template <typename T>
bool read_packed_values(int fd, const packed_place_t& place, bool swap, std::size_t start, std::size_t stride,
                        std::size_t n, T* out) {
  if (n == 0) return true;
  if (stride == 0) return false;
  const auto in = std::make_unique<packed_reader_t>(fd, place);
  in->set_swap(swap);
  // The matrix tag; then array flags, dimensions and name, then the real part.
  std::uint32_t type = 0, bytes = 0;
  bool small = false;
  unsigned char small_data[4];
  if (!in->tag(type, bytes, small, small_data) || small || type != mi_matrix) return false;
  for (int k = 0; k < 3; ++k) {
    if (!in->skip_element()) return false;
  }
  if (!in->tag(type, bytes, small, small_data)) return false;
  const std::size_t size = size_of_type(type);
  if (size == 0) return false;
  const std::size_t count = bytes / size;
  if (start >= count || (n - 1) > (count - 1 - start) / stride) return false;
  if (small) {
    convert_as(type, small_data, swap, 0, count, start, stride, n, out);
    return true;
  }
  // Inflated in runs of whole elements, up to the last one asked for.
  const std::size_t last = start + (n - 1) * stride;
  constexpr std::size_t run_bytes = std::size_t{1} << 16;
  const std::size_t per_run = run_bytes / size;
  const auto run = std::make_unique<unsigned char[]>(run_bytes);
  for (std::size_t first = 0; first <= last; first += per_run) {
    const std::size_t m = std::min(per_run, last + 1 - first);
    // Runs before the first element asked for are only stepped over.
    if (first + m <= start) {
      if (!in->read(nullptr, m * size)) return false;
      continue;
    }
    if (!in->read(run.get(), m * size)) return false;
    convert_as(type, run.get(), swap, first, m, start, stride, n, out);
  }
  return true;
}

template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t, std::int8_t*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t,
                                 std::uint8_t*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t,
                                 std::int16_t*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t,
                                 std::uint16_t*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t,
                                 std::int32_t*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t,
                                 std::uint32_t*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t, float*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t, double*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t,
                                 std::int64_t*);
template bool read_packed_values(int, const packed_place_t&, bool, std::size_t, std::size_t, std::size_t,
                                 std::uint64_t*);

}  // namespace morvit::rd
