#pragma once
// The numbers of a compressed MAT 5 variable, inflated here rather than by the
// MAT library, which keeps a copy of its stream for each read and loses it
// when the stream is damaged. The element (a matrix tag, then array flags,
// dimensions, name and the real part) is inflated through a stream that is
// freed on every path, and its real part is converted as the library would.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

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

// Elements start, start + stride, ... (n of them) of the real part of the
// compressed matrix element at `place` of the open file fd, as T, each cast
// from its stored type (`swap`: the file is in the other byte order). The
// element is inflated as it is read, straight into out, up to the last element
// asked for. False when it does not inflate to a matrix whose real part is of
// a numeric type and holds them.
template <typename T>
bool read_packed_values(int fd, const packed_place_t& place, bool swap, std::size_t start, std::size_t stride,
                        std::size_t n, T* out);

}  // namespace morvit::rd
