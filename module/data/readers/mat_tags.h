#pragma once
// MAT version 5 files written by other tools may store a variable's dimensions
// as miUINT32 and its name as miUTF8; the MAT library reads only miINT32 and
// miINT8 there and then loses the variable. Such files are read through a copy
// with those tags retyped (the bytes stay: same width, same text). The copy
// also stands in for compressed variables whose header the library cannot
// read: reading one, it loses its place in the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace morvit::rd {

// Numbers of the version 5 layout: data types (a tag's first word), array
// classes (the low byte of a matrix's flags) and sizes.
namespace mat5 {
constexpr std::uint64_t header_bytes = 128;  // the file's header, versions 5 and 7.3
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
constexpr std::uint32_t mi_compressed = 15;
constexpr std::uint32_t mi_utf8 = 16;
constexpr std::uint32_t class_cell = 1;
constexpr std::uint32_t class_struct = 2;
constexpr std::uint32_t class_sparse = 5;
constexpr std::uint32_t class_double = 6;   // the first numeric class
constexpr std::uint32_t class_uint64 = 15;  // the last
// Nesting walked at the most.
constexpr int max_depth = 32;
}  // namespace mat5

// The 32-bit word at p (`swap`: stored in the other byte order).
std::uint32_t tag_word(const unsigned char* p, bool swap);

// A data element's tag: its type and the bytes of its data, which start at
// data; next is where the following element starts, padding included. A small
// element (at most 4 bytes) holds its data in the tag's second word.
struct v5_tag_t {
  std::uint32_t type = 0;
  std::uint64_t bytes = 0;
  std::uint64_t data = 0;
  std::uint64_t next = 0;
  bool small = false;
};

// The tag whose 8 bytes are raw, found at position.
v5_tag_t tag_at(const unsigned char* raw, std::uint64_t position, bool swap);
// Whether the element of `tag` holds its data, inside [.., end) when it is not small.
inline bool tag_fits(const v5_tag_t& tag, std::uint64_t end) {
  return tag.small ? tag.bytes <= 4 : tag.data + tag.bytes <= end;
}

// Reads the n bytes at position of the open file fd into out, on any thread;
// false when the file does not hold them all.
bool read_exactly(int fd, std::uint64_t position, void* out, std::size_t n);

// Reads bytes at given places of the open file fd (which stays the caller's)
// through one block kept in memory, so that walking the few tags of a variable
// costs one read of the file, not one per tag.
class tag_reader_t {
 public:
  explicit tag_reader_t(int fd);
  tag_reader_t(const tag_reader_t&) = delete;
  tag_reader_t& operator=(const tag_reader_t&) = delete;

  // The file's size in bytes; 0 when it cannot be told.
  std::uint64_t size() const { return size_; }
  // The n bytes at position; false when the file does not hold them all.
  bool read(std::uint64_t position, void* out, std::size_t n);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t block_at_ = 0;
  std::vector<unsigned char> block_;  // the bytes from block_at_ on
};

// What the library is given of a version 5 file: the file itself, or a copy.
struct retyped_t {
  bool written = false;  // the copy
  // Compressed elements (from 0) whose header does not inflate, or that need
  // retyping and do not inflate to their stream's end: the copy holds an empty
  // unnamed matrix in their place, which the library steps over (where it
  // reads such an element, it loses its place in the file).
  std::vector<std::uint64_t> unreadable;
};

// Writes the copy of the file open as fd that the library reads in its place,
// with the tags retyped, when the file needs one; else writes nothing.
// Variables inside compressed elements are retyped when the element's own
// header needs it. Throws std::runtime_error when the copy cannot be written.
retyped_t retype_mat_tags(int fd, const std::filesystem::path& copy);

}  // namespace morvit::rd
