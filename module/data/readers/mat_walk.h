#pragma once
// The way from a MAT 5 matrix element to the numbers of one numeric array in
// it, with every step checked against the listing: the element must begin with
// the header listed (class, dimensions and name, compared as values), and each
// structure field on the way must be the one listed at its place (its name, its
// class and dimensions). The bytes come from an element inflated in memory or
// from the file itself.
//
// A matrix is its array flags, dimensions and name, then either the real part
// (a numeric array) or, for a structure, the length of a field name, the field
// names and one matrix per field of each element.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/data/readers/mat_tags.h"

namespace morvit::rd {

// Where a top-level element's data lie in the file: after its 8-byte tag.
struct element_place_t {
  std::uint64_t at = 0;
  std::uint64_t bytes = 0;
};

// The variable listed at a place, as the element's matrix must begin: its
// class, dimensions and name (dimensions stored as 32-bit numbers of either
// sign, a name of either text type, up to a NUL).
struct listed_header_t {
  std::uint32_t mat_class = 0;
  std::span<const std::size_t> dims;
  std::string_view name;
};

// A field of a structure's first element, as listed: its place among the
// fields, its name, its matrix's class and dimensions, and where that matrix's
// data lie among the bytes when the listing found it ([begin, end); else
// empty, and the walk steps over the fields before it).
struct listed_field_t {
  std::uint32_t index = 0;
  std::string name;
  std::uint32_t mat_class = 0;
  std::vector<std::size_t> dims;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Where the data of a matrix lie among the bytes: [begin, end).
struct matrix_extent_t {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The real part of a numeric array: its data type, how many numbers it
// stores, and where the first one is.
struct numeric_array_t {
  std::uint32_t type = 0;
  std::uint64_t count = 0;
  std::uint64_t at = 0;
};

enum class walk_status_t : std::uint8_t {
  found,
  other_element,  // a header or a field there is not the one listed
  other_layout,   // the bytes hold no such array
  cut,            // the bytes end before the array's header does
};

// Bytes read at positions: an inflated element, or a file.
class element_bytes_t {
 public:
  virtual ~element_bytes_t() = default;
  // The n bytes at `at`; false when they are not all there.
  virtual bool read(std::uint64_t at, void* out, std::size_t n) = 0;
};

class memory_bytes_t final : public element_bytes_t {
 public:
  memory_bytes_t(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  bool read(std::uint64_t at, void* out, std::size_t n) override;

 private:
  const unsigned char* bytes_;
  std::size_t size_;
};

// The open file fd (which stays the caller's), read through one block kept in
// memory, so that the few tags on the way cost one read.
class file_bytes_t final : public element_bytes_t {
 public:
  explicit file_bytes_t(int fd) : in_(fd) {}
  bool read(std::uint64_t at, void* out, std::size_t n) override { return in_.read(at, out, n); }

 private:
  tag_reader_t in_;
};

// Whether the matrix whose data (array flags first) span [begin, end) begins
// with `header`: found, other_element, or cut when the bytes end first.
walk_status_t check_header(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap,
                           const listed_header_t& header);

// The data extents of the matrices of the fields of the first element of the
// structure whose matrix data span [begin, end), one per field, in order.
walk_status_t field_extents(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap,
                            std::vector<matrix_extent_t>& out);

// The numeric array that `fields` lead to from the matrix at [begin, end):
// field fields[0] of that matrix's structure's first element, then fields[1]
// of that one's, ...; the matrix's own array when there are none. `header`,
// when given, is checked first.
walk_status_t find_numbers(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap,
                           const listed_header_t* header, std::span<const listed_field_t> fields,
                           numeric_array_t& out);

}  // namespace morvit::rd
