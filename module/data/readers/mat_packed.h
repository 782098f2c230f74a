#pragma once
// The numbers of a compressed MAT 5 element, inflated here rather than by the
// MAT library, which checks no stream and loses one that is damaged. Every read
// inflates the element to its stream's end, so that zlib checks it against its
// Adler-32 sum; the stream is freed on every path, and the numbers are
// converted as the library would.
//
// An element is a matrix tag, then array flags, dimensions, name and either the
// real part (a numeric array) or, for a structure, the field names and one
// matrix per field of each element. Every read checks that the element is the
// variable listed at its place: a file written over in place may hold another
// there by now.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "module/data/readers/mat_numbers.h"
#include "module/data/readers/mat_walk.h"

namespace morvit::rd {

// zlib inflates one byte to at most this many.
constexpr std::uint64_t max_inflation = 1032;

// A zlib stream that ends with its scope, whatever path leaves it.
class inflate_stream_t {
 public:
  inflate_stream_t() { ready_ = inflateInit(&z_) == Z_OK; }
  ~inflate_stream_t() {
    if (ready_) inflateEnd(&z_);
  }
  inflate_stream_t(const inflate_stream_t&) = delete;
  inflate_stream_t& operator=(const inflate_stream_t&) = delete;

  bool ready() const { return ready_; }
  z_stream& get() { return z_; }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// How the read of a compressed element ended.
enum class packed_status_t : std::uint8_t {
  read,           // the numbers asked for, from a stream sound to its end
  other_element,  // the element (or field) there is not the variable listed
  other_layout,   // a sound stream that holds no such numbers
  damaged,        // zlib refused the stream (message)
  ends_early,     // the stream, or the element's bytes, end before the element does
  cut,            // the file no longer holds the element's bytes
};

struct packed_result_t {
  packed_status_t status = packed_status_t::read;
  const char* message = nullptr;  // zlib's, when damaged
};

// An element inflated whole, its tag included.
struct inflated_t {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
};

// The numbers picked from the real part of the compressed matrix element at
// `place` of the open file fd, whose header must be `header`, as T, each cast
// from its stored type (`swap`: the file is in the other byte order). They are
// inflated straight into out; the rest of the element after them is inflated
// only to check the stream.
template <typename T>
packed_result_t read_packed_values(int fd, const element_place_t& place, bool swap, const listed_header_t& header,
                                   const number_pick_t& pick, T* out);

// The compressed matrix element at `place`, whose header must be `header`,
// inflated whole into out, once its stream checked to the end; out stays
// empty otherwise.
packed_result_t inflate_element(int fd, const element_place_t& place, bool swap, const listed_header_t& header,
                                inflated_t& out);

// The numbers picked from the numeric array that `fields` lead to in an
// inflated element: field fields[0] of the first element of the element's
// structure, then fields[1] of that one's, ...; the element's own array when
// there are none. read; other_element when a field there is not the one
// listed (its name, class or dimensions);
// other_layout when the element holds no such array.
template <typename T>
packed_status_t read_inflated_values(const inflated_t& element, bool swap, std::span<const listed_field_t> fields,
                                     const number_pick_t& pick, T* out);

}  // namespace morvit::rd
