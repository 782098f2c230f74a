#pragma once
// MAT version 5 files written by other tools may store a variable's dimensions
// as miUINT32 and its name as miUTF8; the MAT library reads only miINT32 and
// miINT8 there and then loses the variable. Such files are read through a copy
// with those tags retyped (the bytes stay: same width, same text).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace morvit::rd {

// Reads the n bytes at position of the open file fd into out, on any thread;
// false when the file does not hold them all.
bool read_exactly(int fd, std::uint64_t position, void* out, std::size_t n);

// Reads bytes at given places of a file through one block kept in memory, so
// that walking the few tags of a variable costs one read of the file, not one
// per tag.
class tag_reader_t {
 public:
  explicit tag_reader_t(const std::filesystem::path& path);
  ~tag_reader_t();
  tag_reader_t(const tag_reader_t&) = delete;
  tag_reader_t& operator=(const tag_reader_t&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // The file's size in bytes; 0 when it is not open.
  std::uint64_t size() const { return size_; }
  // The n bytes at position; false when the file does not hold them all.
  bool read(std::uint64_t position, void* out, std::size_t n);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t block_at_ = 0;
  std::vector<unsigned char> block_;  // the bytes from block_at_ on
};

// Writes the retyped copy of the file at path to copy and returns true, or
// returns false (writing nothing) when the file needs none. Variables inside
// compressed elements are retyped when the element's own header needs it.
// Throws std::runtime_error when the copy cannot be written.
bool retype_mat_tags(const std::filesystem::path& path, const std::filesystem::path& copy);

}  // namespace morvit::rd
