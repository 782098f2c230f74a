#include "module/data/readers/mat_extent.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "module/data/readers/mat_tags.h"

namespace morvit::rd {

namespace {

using namespace mat5;

// Walks the elements of one uncompressed matrix: true while every array in it
// (struct fields and cells included) holds at least one byte per element its
// dimensions claim, and the counts of fields and cells fit the bytes they need.
class matrix_walk_t {
 public:
  // retyped: the library reads the retyped copy, where dimensions of miUINT32
  // and names of miUTF8 are retyped.
  matrix_walk_t(tag_reader_t& in, bool swap, bool retyped) : in_(in), swap_(swap), retyped_(retyped) {}

  // Reads the tag at position, which must end before end.
  bool tag(std::uint64_t position, std::uint64_t end, v5_tag_t& out) {
    unsigned char raw[8];
    if (position + sizeof raw > end || !in_.read(position, raw, sizeof raw)) return false;
    out = tag_at(raw, position, swap_);
    return tag_fits(out, end);
  }

  bool word(std::uint64_t position, std::uint32_t& out) {
    unsigned char raw[4];
    if (!in_.read(position, raw, sizeof raw)) return false;
    out = tag_word(raw, swap_);
    return true;
  }

  // The matrix whose data (array flags first) span [begin, end). A sub-element
  // running past its matrix is an oversized claim too: the library allocates
  // by the sizes it declares.
  bool fits(std::uint64_t begin, std::uint64_t end, int depth, std::uint32_t& mat_class) {
    v5_tag_t flags, dims, name;
    if (depth > max_depth) return true;
    if (!tag(begin, end, flags) || flags.bytes < 8 || !word(flags.data, mat_class)) return false;
    mat_class &= 0xff;
    // Dimensions and name the library reads only as miINT32 and miINT8 (the
    // retyped copy has them so): of any other type, it takes other bytes for
    // their sizes and allocates by those.
    if (!tag(flags.next, end, dims) || (dims.type != mi_int32 && !(retyped_ && dims.type == mi_uint32))) return false;
    if (mat_class == class_sparse) return true;
    std::uint64_t elements = 1;
    for (std::uint64_t i = 0; i + 4 <= dims.bytes; i += 4) {
      std::uint32_t d = 0;
      if (!word(dims.data + i, d)) return false;
      if (__builtin_mul_overflow(elements, static_cast<std::uint64_t>(d), &elements)) return false;
    }
    const std::uint64_t bytes = end - begin;
    if (!tag(dims.next, end, name) || (name.type != mi_int8 && !(retyped_ && name.type == mi_utf8))) return false;
    headers_fit_ = depth == 0;
    if (elements > bytes) return false;
    if (mat_class != class_cell && mat_class != class_struct) {
      // The data element, when there is one, must end inside the matrix too.
      v5_tag_t data;
      return name.next + sizeof(std::uint64_t) > end || tag(name.next, end, data);
    }
    std::uint64_t position = name.next;
    std::uint64_t children = elements;
    if (mat_class == class_struct) {
      v5_tag_t length, names;
      std::uint32_t name_length = 0;
      if (!tag(position, end, length) || !word(length.data, name_length) || name_length == 0) return false;
      if (!tag(length.next, end, names)) return false;
      const std::uint64_t fields = names.bytes / name_length;
      if (__builtin_mul_overflow(children, fields, &children)) return false;
      position = names.next;
    }
    constexpr std::uint64_t min_child_bytes = 8;  // a child is at least its tag
    if (children > bytes / min_child_bytes) return false;
    for (std::uint64_t i = 0; i < children; ++i) {
      v5_tag_t child;
      if (!tag(position, end, child)) return false;
      std::uint32_t child_class = 0;
      if (child.type == mi_matrix && !fits(child.data, child.data + child.bytes, depth + 1, child_class)) return false;
      position = child.next;
    }
    return true;
  }

  // Whether the outermost matrix's flags, dimensions and name lie inside it.
  bool headers_fit() const { return headers_fit_; }

 private:
  tag_reader_t& in_;
  bool swap_;
  bool retyped_;
  bool headers_fit_ = false;
};

claim_t matrix_claim(tag_reader_t& in, std::uint64_t body, std::uint64_t bytes, bool swap, bool retyped) {
  matrix_walk_t walk(in, swap, retyped);
  std::uint32_t mat_class = 0;
  if (walk.fits(body, body + bytes, 0, mat_class)) return claim_t::fits;
  const bool numeric = mat_class >= class_double && mat_class <= class_uint64;
  return numeric && walk.headers_fit() ? claim_t::skip : claim_t::stop;
}

}  // namespace

extent_t v5_extent(int fd, bool retyped) {
  extent_t extent;
  tag_reader_t in(fd);
  unsigned char header[header_bytes];
  if (!in.read(0, header, sizeof header)) return extent;
  // The writer's "IM" read as "MI" means the other byte order.
  const bool swap = header[126] == 'M' && header[127] == 'I';
  extent.swap = swap;
  const std::uint64_t size = in.size();
  std::uint64_t position = header_bytes;
  while (position < size) {
    unsigned char tag[8];
    if (position + sizeof tag > size || !in.read(position, tag, sizeof tag)) {
      extent.truncated = true;
      break;
    }
    const std::uint32_t type = tag_word(tag, swap);
    const std::uint64_t bytes = (type >> 16) != 0 ? 0 : tag_word(tag + 4, swap);
    const std::uint64_t end = position + sizeof tag + bytes;
    if (end > size) {
      extent.truncated = true;
      break;
    }
    extent.claims.push_back(type == mi_matrix ? matrix_claim(in, position + sizeof tag, bytes, swap, retyped)
                                              : claim_t::fits);
    extent.plain.push_back(type == mi_matrix ? element_place_t{position + sizeof tag, bytes} : element_place_t{});
    extent.packed.push_back(type == mi_compressed ? element_place_t{position + sizeof tag, bytes} : element_place_t{});
    ++extent.complete;
    position = type == mi_compressed ? end : (end + 7) / 8 * 8;
  }
  return extent;
}

// How many version 4 variables lie wholly inside the file: each is a header of
// five 32-bit words (type, rows, columns, imaginary flag, name length), the
// name, then rows x columns elements (twice that with an imaginary part). The
// library allocates a variable's claim before reading it.
extent_t v4_extent(int fd) {
  constexpr std::uint32_t max_type = 4052;
  constexpr std::uint64_t element_bytes[] = {8, 4, 4, 2, 2, 1};
  extent_t extent;
  tag_reader_t in(fd);
  const std::uint64_t size = in.size();
  std::uint64_t position = 0;
  while (position < size) {
    unsigned char header[20];
    if (position + sizeof header > size || !in.read(position, header, sizeof header)) {
      extent.truncated = true;
      break;
    }
    // The type reads below max_type in the writer's byte order only.
    bool swap = false;
    std::uint32_t type = tag_word(header, swap);
    if (type > max_type) type = tag_word(header, swap = true);
    const std::uint32_t precision = type / 10 % 10;
    if (type > max_type || precision >= std::size(element_bytes)) {
      extent.truncated = true;
      break;
    }
    std::uint64_t bytes = 0;
    const std::uint64_t parts = tag_word(header + 12, swap) != 0 ? 2 : 1;
    const std::uint64_t name_bytes = tag_word(header + 16, swap);
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(tag_word(header + 4, swap)),
                               static_cast<std::uint64_t>(tag_word(header + 8, swap)), &bytes) ||
        __builtin_mul_overflow(bytes, element_bytes[precision] * parts, &bytes) ||
        bytes + name_bytes > size - position - sizeof header) {
      extent.truncated = true;
      extent.claims_past_end = true;
      break;
    }
    v4_place_t place{position, {}, std::string(static_cast<std::size_t>(name_bytes), '\0'), swap};
    for (int k = 0; k < 5; ++k) place.words[k] = tag_word(header + 4 * k, swap);
    if (!in.read(position + sizeof header, place.name.data(), place.name.size())) {
      extent.truncated = true;
      break;
    }
    place.name.resize(std::min(place.name.size(), place.name.find('\0')));
    extent.v4.push_back(std::move(place));
    ++extent.complete;
    position += sizeof header + name_bytes + bytes;
  }
  return extent;
}

std::uint32_t v4_place_t::data_type() const {
  // The type's tens digit is the precision.
  constexpr std::uint32_t types[] = {mi_double, mi_single, mi_int32, mi_int16, mi_uint16, mi_uint8};
  const std::uint32_t precision = words[0] / 10 % 10;
  return precision < std::size(types) ? types[precision] : 0;
}

// Whether the file starts with the 128-byte header of versions 5 and 7.3,
// whose last two bytes are "IM" in the writer's byte order.
bool has_v5_header(int fd) {
  unsigned char header[header_bytes];
  if (!read_exactly(fd, 0, header, sizeof header)) return false;
  const unsigned char a = header[126], b = header[127];
  return (a == 'I' && b == 'M') || (a == 'M' && b == 'I');
}

}  // namespace morvit::rd
