#include "module/data/readers/mat_packed.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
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

// Whether the matrix data in [begin, end) of bytes (array flags first) begin
// with the header listed.
bool header_is(const unsigned char* bytes, std::size_t begin, std::size_t end, bool swap,
               const listed_header_t& header) {
  memory_bytes_t in(bytes, end);
  return check_header(in, begin, end, swap, header) == walk_status_t::found;
}

// The inflated bytes of one compressed element, in order, and how its stream
// ended.
class packed_reader_t {
 public:
  packed_reader_t(int fd, const element_place_t& place, bool swap) : fd_(fd), place_(place), swap_(swap) {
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
  element_place_t place_;
  bool swap_;
  state_t state_ = state_t::open;
  const char* message_ = nullptr;
  std::uint64_t taken_ = 0;     // compressed bytes read from the file
  std::uint64_t inflated_ = 0;  // bytes the stream gave
  std::size_t next_read_ = first_read;
  unsigned char block_[read_block];
  unsigned char skipped_[read_block];
};

}  // namespace

template <typename T>
packed_result_t read_packed_values(int fd, const element_place_t& place, bool swap, const listed_header_t& header,
                                   const number_pick_t& pick, T* out) {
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
  if (size == 0 || !pick.within(tag.bytes / size)) return in->end_other(declared);
  if (tag.small) {
    convert_picked<T>(tag.type, small_data, swap, 0, tag.bytes / size, pick, out);
    return in->end(declared);
  }
  // Inflated in runs of whole elements, up to the last one picked.
  const std::size_t last = pick.last();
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
    convert_picked<T>(tag.type, run.get(), swap, first, m, pick, out);
  }
  return in->end(declared);
}

packed_result_t inflate_element(int fd, const element_place_t& place, bool swap, const listed_header_t& header,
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
packed_status_t read_inflated_values(const inflated_t& element, bool swap, std::span<const listed_field_t> fields,
                                     const number_pick_t& pick, T* out) {
  if (element.size < 8) return packed_status_t::other_layout;
  memory_bytes_t in(element.bytes.get(), element.size);
  numeric_array_t array;
  const walk_status_t status = find_numbers(in, 8, element.size, swap, nullptr, fields, array);
  if (status == walk_status_t::other_element) return packed_status_t::other_element;
  if (status != walk_status_t::found || !pick.within(array.count)) return packed_status_t::other_layout;
  convert_picked<T>(array.type, element.bytes.get() + array.at, swap, 0, array.count, pick, out);
  return packed_status_t::read;
}

#define MORVIT_PACKED_VALUES(T)                                                                           \
  template packed_result_t read_packed_values(int, const element_place_t&, bool, const listed_header_t&,   \
                                              const number_pick_t&, T*);                                  \
  template packed_status_t read_inflated_values(const inflated_t&, bool, std::span<const listed_field_t>, \
                                                const number_pick_t&, T*);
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
