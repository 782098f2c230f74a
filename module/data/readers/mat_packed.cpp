#include "module/data/readers/mat_packed.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "module/data/readers/mat_tags.h"

namespace morvit::rd {

namespace {

using namespace mat5;

// Compressed bytes read from the file at a time: few at first (a header needs
// a few dozen), more as the element goes on.
constexpr std::size_t first_read = 512;
constexpr std::size_t read_block = std::size_t{1} << 16;
// Numbers inflated at a time when they are converted on the way.
constexpr std::size_t run_bytes = std::size_t{1} << 16;
// A header's flags, dimensions or name element longer than this (beyond the
// listed dimensions) is no listed variable's.
constexpr std::size_t max_header_element = std::size_t{1} << 16;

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

// Whether the numbers picked lie among `count`.
bool holds(const packed_pick_t& pick, std::size_t count) {
  return pick.n > 0 && pick.stride > 0 && count == pick.elements && pick.start < count &&
         (pick.n - 1) <= (count - 1 - pick.start) / pick.stride;
}

// The inflated bytes of one compressed element, in order, and how its stream
// ended.
class packed_reader_t {
 public:
  packed_reader_t(int fd, const packed_place_t& place, bool swap) : fd_(fd), place_(place), swap_(swap) {
    if (!stream_.ready()) fail(Z_MEM_ERROR);
  }

  // The next n bytes into out, or past them when out is null; false when the
  // stream does not give them (see end).
  bool read(unsigned char* out, std::size_t n) {
    z_stream& z = stream_.get();
    while (n > 0) {
      if (state_ != state_t::open) return false;
      if (z.avail_in == 0 && !refill()) return false;
      unsigned char* to = out != nullptr ? out : skipped_;
      const std::size_t want = std::min<std::size_t>(n, out != nullptr ? UINT32_MAX : sizeof skipped_);
      z.next_out = to;
      z.avail_out = static_cast<uInt>(want);
      const int result = inflate(&z, Z_NO_FLUSH);
      const std::size_t got = want - z.avail_out;
      inflated_ += got;
      if (out != nullptr) out += got;
      n -= got;
      if (result == Z_STREAM_END) {
        state_ = state_t::ended;
      } else if (result != Z_OK) {
        fail(result);
      }
    }
    return true;
  }

  bool tag(v5_tag_t& out, unsigned char (&small_data)[4]) {
    unsigned char raw[8];
    if (!read(raw, sizeof raw)) return false;
    out = tag_at(raw, 0, swap_);
    std::memcpy(small_data, raw + 4, sizeof small_data);
    return !out.small || out.bytes <= sizeof small_data;
  }

  // The next data element, its padding included, appended to out; false
  // when the stream does not give it or it holds more than `most` bytes.
  bool copy_element(std::vector<unsigned char>& out, std::size_t most) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    if (!read(out.data() + at, 8)) return false;
    const v5_tag_t t = tag_at(out.data() + at, 0, swap_);
    if (t.small) return t.bytes <= 4;
    if (t.bytes > most) return false;
    const std::size_t padded = (static_cast<std::size_t>(t.bytes) + 7) / 8 * 8;
    out.resize(at + 8 + padded);
    return read(out.data() + at + 8, padded);
  }

  // Inflates what is left of the stream: how the read went, for an element
  // whose layout asks for `declared` inflated bytes.
  packed_result_t end(std::uint64_t declared) {
    while (state_ == state_t::open) read(nullptr, sizeof skipped_);
    switch (state_) {
      case state_t::damaged:
        return {packed_status_t::damaged, message_};
      case state_t::cut:
        return {packed_status_t::cut};
      case state_t::exhausted:
        return {packed_status_t::ends_early};
      default:
        return {inflated_ < declared ? packed_status_t::ends_early : packed_status_t::read};
    }
  }

  // end, for a stream whose bytes did not hold what was asked of it.
  packed_result_t end_other(std::uint64_t declared) {
    packed_result_t result = end(declared);
    if (result.status == packed_status_t::read) result.status = packed_status_t::other_layout;
    return result;
  }

 private:
  enum class state_t : std::uint8_t { open, ended, damaged, exhausted, cut };

  void fail(int result) {
    state_ = state_t::damaged;
    const char* text = stream_.get().msg;
    message_ = text != nullptr ? text : zError(result);
  }

  bool refill() {
    if (taken_ >= place_.bytes) {
      state_ = state_t::exhausted;
      return false;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(next_read_, place_.bytes - taken_));
    if (!read_exactly(fd_, place_.at + taken_, block_, n)) {
      state_ = state_t::cut;
      return false;
    }
    taken_ += n;
    next_read_ = std::min(next_read_ * 2, sizeof block_);
    z_stream& z = stream_.get();
    z.next_in = block_;
    z.avail_in = static_cast<uInt>(n);
    return true;
  }

  inflate_stream_t stream_;
  int fd_;
  packed_place_t place_;
  bool swap_;
  state_t state_ = state_t::open;
  const char* message_ = nullptr;
  std::uint64_t taken_ = 0;     // compressed bytes read from the file
  std::uint64_t inflated_ = 0;  // bytes the stream gave
  std::size_t next_read_ = first_read;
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
// them picked into out.
template <typename S, typename T>
void convert_run(const unsigned char* data, bool swap, std::size_t first, std::size_t count, const packed_pick_t& pick,
                 T* out) {
  std::size_t i = first <= pick.start ? 0 : (first - pick.start + pick.stride - 1) / pick.stride;
  for (; i < pick.n; ++i) {
    const std::size_t e = pick.start + i * pick.stride;
    if (e >= first + count) break;
    out[i] = cast_to<T>(stored<S>(data + (e - first) * sizeof(S), swap));
  }
}

template <typename T>
void convert_as(std::uint32_t type, const unsigned char* data, bool swap, std::size_t first, std::size_t count,
                const packed_pick_t& pick, T* out) {
  switch (type) {
    case mi_int8:
      return convert_run<std::int8_t>(data, swap, first, count, pick, out);
    case mi_uint8:
      return convert_run<std::uint8_t>(data, swap, first, count, pick, out);
    case mi_int16:
      return convert_run<std::int16_t>(data, swap, first, count, pick, out);
    case mi_uint16:
      return convert_run<std::uint16_t>(data, swap, first, count, pick, out);
    case mi_int32:
      return convert_run<std::int32_t>(data, swap, first, count, pick, out);
    case mi_uint32:
      return convert_run<std::uint32_t>(data, swap, first, count, pick, out);
    case mi_single:
      return convert_run<float>(data, swap, first, count, pick, out);
    case mi_double:
      return convert_run<double>(data, swap, first, count, pick, out);
    case mi_int64:
      return convert_run<std::int64_t>(data, swap, first, count, pick, out);
    case mi_uint64:
      return convert_run<std::uint64_t>(data, swap, first, count, pick, out);
    default:
      return;
  }
}

// The data elements of an inflated matrix, in memory: each tag must lie, with
// its data, inside the matrix.
class matrix_view_t {
 public:
  matrix_view_t(const unsigned char* bytes, std::size_t begin, std::size_t end, bool swap)
      : bytes_(bytes), position_(begin), end_(end), swap_(swap) {}

  // The next element's tag, its data's place in the matrix's bytes.
  bool next(v5_tag_t& tag) {
    if (position_ > end_ || end_ - position_ < 8) return false;
    tag = tag_at(bytes_ + position_, position_, swap_);
    if (!tag_fits(tag, end_)) return false;
    // Padding to 8 bytes may be missing after the matrix's last element.
    position_ = std::min<std::size_t>(end_, tag.next);
    return true;
  }

  bool skip(int elements) {
    v5_tag_t tag;
    for (int k = 0; k < elements; ++k) {
      if (!next(tag)) return false;
    }
    return true;
  }

  std::uint32_t word_at(std::size_t at) const { return tag_word(bytes_ + at, swap_); }

 private:
  const unsigned char* bytes_;
  std::size_t position_;
  std::size_t end_;
  bool swap_;
};

// The text of a name element: its bytes up to the first NUL.
std::string_view name_text(const unsigned char* bytes, const v5_tag_t& tag) {
  const std::string_view text(reinterpret_cast<const char*>(bytes + tag.data), tag.bytes);
  return text.substr(0, text.find('\0'));
}

// Whether the matrix data in [begin, end) of bytes (array flags first) begin
// with the header listed.
bool header_is(const unsigned char* bytes, std::size_t begin, std::size_t end, bool swap,
               const packed_header_t& header) {
  matrix_view_t matrix(bytes, begin, end, swap);
  v5_tag_t flags, dims, name;
  if (!matrix.next(flags) || flags.bytes < 8 || (matrix.word_at(flags.data) & 0xff) != header.mat_class) return false;
  if (!matrix.next(dims) || (dims.type != mi_int32 && dims.type != mi_uint32) || dims.bytes / 4 != header.dims.size()) {
    return false;
  }
  for (std::size_t k = 0; k < header.dims.size(); ++k) {
    if (matrix.word_at(dims.data + 4 * k) != header.dims[k]) return false;
  }
  return matrix.next(name) && name_text(bytes, name) == header.name;
}

}  // namespace

template <typename T>
packed_result_t read_packed_values(int fd, const packed_place_t& place, bool swap, const packed_header_t& header,
                                   const packed_pick_t& pick, T* out) {
  const auto in = std::make_unique<packed_reader_t>(fd, place, swap);
  // The matrix tag; then array flags, dimensions and name, then the real part.
  v5_tag_t tag;
  unsigned char small_data[4];
  if (!in->tag(tag, small_data) || tag.small || tag.type != mi_matrix) return in->end_other(0);
  const std::uint64_t declared = 8 + std::uint64_t{tag.bytes};
  std::vector<unsigned char> head;
  for (int k = 0; k < 3; ++k) {
    if (!in->copy_element(head, max_header_element + 4 * header.dims.size())) return in->end_other(declared);
  }
  if (!header_is(head.data(), 0, head.size(), swap, header)) return {packed_status_t::other_element};
  if (!in->tag(tag, small_data)) return in->end_other(declared);
  const std::size_t size = size_of_type(tag.type);
  if (size == 0 || !holds(pick, tag.bytes / size)) return in->end_other(declared);
  if (tag.small) {
    convert_as(tag.type, small_data, swap, 0, tag.bytes / size, pick, out);
    return in->end(declared);
  }
  // Inflated in runs of whole elements, up to the last one picked.
  const std::size_t last = pick.start + (pick.n - 1) * pick.stride;
  const std::size_t per_run = run_bytes / size;
  const auto run = std::make_unique_for_overwrite<unsigned char[]>(run_bytes);
  for (std::size_t first = 0; first <= last; first += per_run) {
    const std::size_t m = std::min(per_run, last + 1 - first);
    // Runs before the first element picked are only stepped over.
    if (first + m <= pick.start) {
      if (!in->read(nullptr, m * size)) return in->end_other(declared);
      continue;
    }
    if (!in->read(run.get(), m * size)) return in->end_other(declared);
    convert_as(tag.type, run.get(), swap, first, m, pick, out);
  }
  return in->end(declared);
}

packed_result_t inflate_element(int fd, const packed_place_t& place, bool swap, const packed_header_t& header,
                                inflated_t& out) {
  out = {};
  const auto in = std::make_unique<packed_reader_t>(fd, place, swap);
  // No more than the element's bytes can inflate to is allocated.
  unsigned char raw[8];
  if (!in->read(raw, sizeof raw)) return in->end_other(0);
  const v5_tag_t tag = tag_at(raw, 0, swap);
  if (tag.small || tag.type != mi_matrix || tag.bytes > place.bytes * max_inflation) return in->end_other(0);
  const std::size_t size = 8 + std::size_t{tag.bytes};
  auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
  std::memcpy(bytes.get(), raw, sizeof raw);
  if (!in->read(bytes.get() + 8, tag.bytes)) return in->end_other(size);
  if (!header_is(bytes.get(), 8, size, swap, header)) return {packed_status_t::other_element};
  const packed_result_t result = in->end(size);
  if (result.status == packed_status_t::read) out = {std::move(bytes), size};
  return result;
}

template <typename T>
packed_status_t read_inflated_values(const inflated_t& element, bool swap, std::span<const packed_field_t> fields,
                                     const packed_pick_t& pick, T* out) {
  constexpr packed_status_t other = packed_status_t::other_layout;
  if (element.size < 8) return other;
  const unsigned char* bytes = element.bytes.get();
  std::size_t begin = 8;
  std::size_t end = element.size;
  v5_tag_t tag;
  for (const packed_field_t& field : fields) {
    // A structure: flags, dimensions, name, the length of a field name, the
    // names; then the first element's fields in order.
    matrix_view_t matrix(bytes, begin, end, swap);
    if (!matrix.next(tag) || tag.bytes < 8 || (matrix.word_at(tag.data) & 0xff) != class_struct) return other;
    if (!matrix.skip(2) || !matrix.next(tag) || tag.bytes < 4) return other;
    const std::uint32_t name_length = matrix.word_at(tag.data);
    if (name_length == 0 || !matrix.next(tag) || field.index >= tag.bytes / name_length) return other;
    const v5_tag_t name{tag.type, name_length, tag.data + std::uint64_t{field.index} * name_length};
    if (name_text(bytes, name) != field.name) return packed_status_t::other_element;
    for (std::uint32_t k = 0; k <= field.index; ++k) {
      if (!matrix.next(tag)) return other;
    }
    if (tag.small || tag.type != mi_matrix) return other;
    begin = tag.data;
    end = tag.data + tag.bytes;
  }
  matrix_view_t matrix(bytes, begin, end, swap);
  if (!matrix.skip(3) || !matrix.next(tag)) return other;
  const std::size_t size = size_of_type(tag.type);
  if (size == 0 || !holds(pick, tag.bytes / size)) return other;
  convert_as(tag.type, bytes + tag.data, swap, 0, tag.bytes / size, pick, out);
  return packed_status_t::read;
}

#define MORVIT_PACKED_VALUES(T)                                                                           \
  template packed_result_t read_packed_values(int, const packed_place_t&, bool, const packed_header_t&,   \
                                              const packed_pick_t&, T*);                                  \
  template packed_status_t read_inflated_values(const inflated_t&, bool, std::span<const packed_field_t>, \
                                                const packed_pick_t&, T*);
MORVIT_PACKED_VALUES(std::int8_t)
MORVIT_PACKED_VALUES(std::uint8_t)
MORVIT_PACKED_VALUES(std::int16_t)
MORVIT_PACKED_VALUES(std::uint16_t)
MORVIT_PACKED_VALUES(std::int32_t)
MORVIT_PACKED_VALUES(std::uint32_t)
MORVIT_PACKED_VALUES(float)
MORVIT_PACKED_VALUES(double)
MORVIT_PACKED_VALUES(std::int64_t)
MORVIT_PACKED_VALUES(std::uint64_t)
#undef MORVIT_PACKED_VALUES

}  // namespace morvit::rd
