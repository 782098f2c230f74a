#include "module/data/readers/mat_walk.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "module/data/readers/mat_numbers.h"

namespace morvit::rd {

namespace {

using namespace mat5;

// A header's name, or a field name, longer than this is no listed variable's.
constexpr std::size_t max_name_bytes = std::size_t{1} << 16;

// The data elements of one matrix: each tag must lie, with its data, inside
// the matrix. A read that the bytes do not hold marks the walk cut.
class matrix_view_t {
 public:
  matrix_view_t(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap)
      : bytes_(bytes), position_(begin), end_(end), swap_(swap) {}

  // The next element's tag, its data's place in the bytes.
  bool next(v5_tag_t& tag) {
    if (position_ > end_ || end_ - position_ < 8) return false;
    unsigned char raw[8];
    if (!read(position_, raw, sizeof raw)) return false;
    tag = tag_at(raw, position_, swap_);
    if (!tag_fits(tag, end_)) return false;
    // Padding to 8 bytes may be missing after the matrix's last element.
    position_ = std::min(end_, tag.next);
    return true;
  }

  // The tag at `position` (which stays as it was), inside the matrix.
  bool tag_at_position(std::uint64_t position, v5_tag_t& tag) {
    unsigned char raw[8];
    if (position > end_ || end_ - position < 8 || !read(position, raw, sizeof raw)) return false;
    tag = tag_at(raw, position, swap_);
    return tag_fits(tag, end_);
  }

  std::uint64_t position() const { return position_; }

  bool skip(int elements) {
    v5_tag_t tag;
    for (int k = 0; k < elements; ++k) {
      if (!next(tag)) return false;
    }
    return true;
  }

  bool word(std::uint64_t at, std::uint32_t& out) {
    unsigned char raw[4];
    if (!read(at, raw, sizeof raw)) return false;
    out = tag_word(raw, swap_);
    return true;
  }

  // The text of n bytes at `at`, up to its first NUL.
  bool text(std::uint64_t at, std::uint64_t n, std::string& out) {
    if (n > max_name_bytes) return false;
    out.resize(static_cast<std::size_t>(n));
    if (!read(at, out.data(), out.size())) return false;
    out.resize(std::min(out.size(), out.find('\0')));
    return true;
  }

  // How a step that failed ended: cut when the bytes ran out, else `otherwise`.
  walk_status_t failed(walk_status_t otherwise) const { return cut_ ? walk_status_t::cut : otherwise; }

 private:
  bool read(std::uint64_t at, void* out, std::size_t n) {
    if (bytes_.read(at, out, n)) return true;
    cut_ = true;
    return false;
  }

  element_bytes_t& bytes_;
  std::uint64_t position_;
  std::uint64_t end_;
  bool swap_;
  bool cut_ = false;
};

// The matrix's class and dimensions, and its name when one is given.
walk_status_t header_status(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap,
                            std::uint32_t mat_class, std::span<const std::size_t> dims, const std::string_view* name) {
  constexpr auto other = walk_status_t::other_element;
  matrix_view_t matrix(bytes, begin, end, swap);
  v5_tag_t flags, stored_dims, stored_name;
  std::uint32_t word = 0;
  if (!matrix.next(flags) || flags.bytes < 8 || !matrix.word(flags.data, word)) return matrix.failed(other);
  if ((word & 0xff) != mat_class) return other;
  if (!matrix.next(stored_dims)) return matrix.failed(other);
  if ((stored_dims.type != mi_int32 && stored_dims.type != mi_uint32) || stored_dims.bytes / 4 != dims.size()) {
    return other;
  }
  for (std::size_t k = 0; k < dims.size(); ++k) {
    if (!matrix.word(stored_dims.data + 4 * k, word)) return matrix.failed(other);
    if (word != dims[k]) return other;
  }
  if (name == nullptr) return walk_status_t::found;
  std::string text;
  if (!matrix.next(stored_name) || !matrix.text(stored_name.data, stored_name.bytes, text)) {
    return matrix.failed(other);
  }
  return text == *name ? walk_status_t::found : other;
}

}  // namespace

bool memory_bytes_t::read(std::uint64_t at, void* out, std::size_t n) {
  if (at > size_ || n > size_ - at) return false;
  if (n > 0) std::memcpy(out, bytes_ + at, n);
  return true;
}

walk_status_t check_header(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap,
                           const listed_header_t& header) {
  return header_status(bytes, begin, end, swap, header.mat_class, header.dims, &header.name);
}

namespace {

// The header of a structure's matrix up to its field names: the length of a
// name and the names' element, the view then at the first field's matrix.
walk_status_t struct_names(matrix_view_t& matrix, std::uint32_t& name_length, v5_tag_t& names) {
  constexpr auto other = walk_status_t::other_layout;
  v5_tag_t tag;
  std::uint32_t word = 0;
  if (!matrix.next(tag) || tag.bytes < 8 || !matrix.word(tag.data, word)) return matrix.failed(other);
  if ((word & 0xff) != class_struct) return other;
  if (!matrix.skip(2) || !matrix.next(tag) || tag.bytes < 4 || !matrix.word(tag.data, name_length)) {
    return matrix.failed(other);
  }
  if (name_length == 0 || !matrix.next(names)) return matrix.failed(other);
  return walk_status_t::found;
}

}  // namespace

walk_status_t field_extents(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap,
                            std::vector<matrix_extent_t>& out) {
  out.clear();
  matrix_view_t matrix(bytes, begin, end, swap);
  std::uint32_t name_length = 0;
  v5_tag_t names, tag;
  const walk_status_t status = struct_names(matrix, name_length, names);
  if (status != walk_status_t::found) return status;
  for (std::uint64_t k = 0; k < names.bytes / name_length; ++k) {
    if (!matrix.next(tag)) return matrix.failed(walk_status_t::other_layout);
    if (tag.small || tag.type != mi_matrix) return walk_status_t::other_layout;
    out.push_back({tag.data, tag.data + tag.bytes});
  }
  return walk_status_t::found;
}

walk_status_t find_numbers(element_bytes_t& bytes, std::uint64_t begin, std::uint64_t end, bool swap,
                           const listed_header_t* header, std::span<const listed_field_t> fields,
                           numeric_array_t& out) {
  constexpr auto other = walk_status_t::other_layout;
  if (header != nullptr) {
    const walk_status_t status = check_header(bytes, begin, end, swap, *header);
    if (status != walk_status_t::found) return status;
  }
  v5_tag_t tag;
  for (const listed_field_t& field : fields) {
    // A structure: flags, dimensions, name, the length of a field name, the
    // names; then the first element's fields in order.
    matrix_view_t matrix(bytes, begin, end, swap);
    std::uint32_t name_length = 0;
    v5_tag_t names;
    const walk_status_t found = struct_names(matrix, name_length, names);
    if (found != walk_status_t::found) return found;
    if (field.index >= names.bytes / name_length) return other;
    std::string name;
    if (!matrix.text(names.data + std::uint64_t{field.index} * name_length, name_length, name)) {
      return matrix.failed(other);
    }
    if (name != field.name) return walk_status_t::other_element;
    if (field.end > field.begin) {
      // Where the listing found the field's matrix: its tag lies just before
      // it, after the names.
      if (field.begin < matrix.position() + 8 || !matrix.tag_at_position(field.begin - 8, tag)) {
        return matrix.failed(other);
      }
      if (tag.small || tag.type != mi_matrix || tag.data != field.begin || tag.data + tag.bytes != field.end) {
        return walk_status_t::other_element;
      }
    } else {
      for (std::uint32_t k = 0; k <= field.index; ++k) {
        if (!matrix.next(tag)) return matrix.failed(other);
      }
      if (tag.small || tag.type != mi_matrix) return other;
    }
    begin = tag.data;
    end = tag.data + tag.bytes;
    const walk_status_t status = header_status(bytes, begin, end, swap, field.mat_class, field.dims, nullptr);
    if (status != walk_status_t::found) return status;
  }
  matrix_view_t matrix(bytes, begin, end, swap);
  if (!matrix.skip(3) || !matrix.next(tag)) return matrix.failed(other);
  const std::size_t size = size_of_type(tag.type);
  if (size == 0) return other;
  out = {tag.type, tag.bytes / size, tag.data};
  return walk_status_t::found;
}

}  // namespace morvit::rd
