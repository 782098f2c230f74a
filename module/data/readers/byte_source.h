#pragma once
// Buffered forward reading of a binary file for the readers that walk records:
// a window of the file is kept in memory, `peek` makes the next bytes readable
// without copying them out, `skip` moves on (seeking past what is not buffered).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace trenka::sys {
class File;
}

namespace morvit::rd {

class ByteSource {
 public:
  // Throws trenka::exc::error_t naming the file when it cannot be opened.
  explicit ByteSource(const std::filesystem::path& path);
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  std::uint64_t size() const { return size_; }
  std::uint64_t position() const { return position_; }
  std::uint64_t remaining() const { return size_ - position_; }

  // Points `bytes` at the next n bytes; returns how many are there (fewer only
  // at the end of the file). The pointer is valid until the next peek or skip.
  std::uint64_t peek(std::uint64_t n, const std::uint8_t*& bytes);
  // Moves the position forward by n bytes, at most to the end of the file.
  void skip(std::uint64_t n);

 private:
  void refill(std::uint64_t n);

  std::unique_ptr<trenka::sys::File> file_;
  std::vector<std::uint8_t> window_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;      // file offset of the next unread byte
  std::uint64_t window_start_ = 0;  // file offset of window_[0]
  std::uint64_t window_fill_ = 0;   // bytes of window_ holding file data
};

// A little-endian value of type T at p (any alignment).
template <typename T>
T little_endian(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

}  // namespace morvit::rd
