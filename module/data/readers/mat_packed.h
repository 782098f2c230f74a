#pragma once
// The numbers of a compressed MAT 5 variable, inflated here rather than by the
// MAT library, which keeps a copy of its stream for each read and loses it
// when the stream is damaged. The element (a matrix tag, then array flags,
// dimensions, name and the real part) is inflated whole through a stream that
// is freed on every path, and its real part is converted as the library would.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvit::rd {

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

// Where a compressed element's data lie in the file: after its 8-byte tag.
struct packed_place_t {
  std::uint64_t at = 0;
  std::uint64_t bytes = 0;
};

// The real part of an inflated matrix: its MAT data type and bytes, in the
// file's byte order.
struct packed_numbers_t {
  std::uint32_t type = 0;
  bool swap = false;
  std::vector<unsigned char> inflated;  // the whole matrix element
  std::size_t data = 0;                 // where the real part's bytes start in it
  std::size_t bytes = 0;                // how many there are
};

// Inflates the element at `place` of the open file fd into out; false when it
// does not inflate whole to a matrix whose real part is of a numeric data type,
// or would take more than `most` bytes.
bool inflate_numbers(int fd, const packed_place_t& place, bool swap, std::uint64_t most, packed_numbers_t& out);

// Elements start, start + stride, ... (n of them) of the real part as T, each
// cast from its stored type; false when the real part does not hold them.
template <typename T>
bool packed_values(const packed_numbers_t& numbers, std::size_t start, std::size_t stride, std::size_t n, T* out);

}  // namespace morvit::rd
