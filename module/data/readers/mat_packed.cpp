#include "module/data/readers/mat_packed.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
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
constexpr std::size_t tag_bytes = 8;
// Compressed bytes read from the file at a time.
constexpr std::size_t read_block = std::size_t{1} << 16;

std::uint32_t word(const unsigned char* p, bool swap) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return swap ? __builtin_bswap32(v) : v;
}

// A data element's tag at `at` of bytes [0, end): type, data start and size,
// and where the next element starts.
struct tag_t {
  std::uint32_t type = 0;
  std::size_t data = 0;
  std::size_t bytes = 0;
  std::size_t next = 0;
};

bool tag_at(const std::vector<unsigned char>& b, std::size_t at, std::size_t end, bool swap, tag_t& out) {
  if (at > end || end - at < tag_bytes) return false;
  const std::uint32_t first = word(b.data() + at, swap);
  if ((first >> 16) != 0) {  // small element: its data in the tag's second word
    out = {first & 0xffff, at + 4, first >> 16, at + tag_bytes};
    return out.bytes <= 4;
  }
  const std::uint64_t bytes = word(b.data() + at + 4, swap);
  if (bytes > end - at - tag_bytes) return false;
  out = {first, at + tag_bytes, static_cast<std::size_t>(bytes), 0};
  out.next = std::min<std::size_t>(end, out.data + (out.bytes + 7) / 8 * 8);
  return true;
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

template <typename S, typename T>
void convert(const unsigned char* data, bool swap, std::size_t start, std::size_t stride, std::size_t n, T* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = cast_to<T>(stored<S>(data + (start + i * stride) * sizeof(S), swap));
}

}  // namespace

bool inflate_numbers(int fd, const packed_place_t& place, bool swap, std::uint64_t most, packed_numbers_t& out) {
  out = {};
  out.swap = swap;
  inflate_stream_t stream;
  if (!stream.ready()) return false;
  z_stream& z = stream.get();
  std::vector<unsigned char> packed(static_cast<std::size_t>(std::min<std::uint64_t>(place.bytes, read_block)));
  std::vector<unsigned char>& plain = out.inflated;
  std::uint64_t read = 0;
  std::uint64_t declared = tag_bytes;  // the matrix tag, then what it declares
  plain.resize(tag_bytes);
  std::size_t filled = 0;
  int result = Z_OK;
  while (filled < declared) {
    if (z.avail_in == 0) {
      if (read >= place.bytes) return false;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(packed.size(), place.bytes - read));
      if (!read_exactly(fd, place.at + read, packed.data(), n)) return false;
      read += n;
      z.next_in = packed.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = plain.data() + filled;
    z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(declared - filled, UINT32_MAX));
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) return false;
    filled = static_cast<std::size_t>(z.next_out - plain.data());
    if (declared == tag_bytes && filled == tag_bytes) {
      if (word(plain.data(), swap) != mi_matrix) return false;
      declared += word(plain.data() + 4, swap);
      if (declared > most) return false;
      plain.resize(static_cast<std::size_t>(declared));
    }
    if (result == Z_STREAM_END && filled < declared) return false;
  }
  // Array flags, dimensions, name, then the real part.
  tag_t flags, dims, name, real;
  const std::size_t end = plain.size();
  if (!tag_at(plain, tag_bytes, end, swap, flags) || !tag_at(plain, flags.next, end, swap, dims) ||
      !tag_at(plain, dims.next, end, swap, name) || !tag_at(plain, name.next, end, swap, real)) {
    return false;
  }
  if (size_of_type(real.type) == 0) return false;
  out.type = real.type;
  out.data = real.data;
  out.bytes = real.bytes;
  return true;
}

template <typename T>
bool packed_values(const packed_numbers_t& numbers, std::size_t start, std::size_t stride, std::size_t n, T* out) {
  const std::size_t size = size_of_type(numbers.type);
  if (size == 0 || n == 0) return size != 0;
  const std::size_t count = numbers.bytes / size;
  if (start >= count || stride == 0 || (n - 1) > (count - 1 - start) / stride) return false;
  const unsigned char* data = numbers.inflated.data() + numbers.data;
  const bool swap = numbers.swap;
  switch (numbers.type) {
    case mi_int8:
      convert<std::int8_t>(data, swap, start, stride, n, out);
      break;
    case mi_uint8:
      convert<std::uint8_t>(data, swap, start, stride, n, out);
      break;
    case mi_int16:
      convert<std::int16_t>(data, swap, start, stride, n, out);
      break;
    case mi_uint16:
      convert<std::uint16_t>(data, swap, start, stride, n, out);
      break;
    case mi_int32:
      convert<std::int32_t>(data, swap, start, stride, n, out);
      break;
    case mi_uint32:
      convert<std::uint32_t>(data, swap, start, stride, n, out);
      break;
    case mi_single:
      convert<float>(data, swap, start, stride, n, out);
      break;
    case mi_double:
      convert<double>(data, swap, start, stride, n, out);
      break;
    case mi_int64:
      convert<std::int64_t>(data, swap, start, stride, n, out);
      break;
    case mi_uint64:
      convert<std::uint64_t>(data, swap, start, stride, n, out);
      break;
    default:
      return false;
  }
  return true;
}

template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::int8_t*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::uint8_t*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::int16_t*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::uint16_t*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::int32_t*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::uint32_t*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, float*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, double*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::int64_t*);
template bool packed_values(const packed_numbers_t&, std::size_t, std::size_t, std::size_t, std::uint64_t*);

}  // namespace morvit::rd
