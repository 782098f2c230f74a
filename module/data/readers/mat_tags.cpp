#include "module/data/readers/mat_tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/services/format.h"
#include "module/data/readers/mat_packed.h"

namespace morvit::rd {

namespace {

// What one read of the file fetches for the tags after the one asked for.
constexpr std::size_t tag_block = 4096;

}  // namespace

std::uint32_t tag_word(const unsigned char* p, bool swap) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return swap ? __builtin_bswap32(v) : v;
}

v5_tag_t tag_at(const unsigned char* raw, std::uint64_t position, bool swap) {
  const std::uint32_t first = tag_word(raw, swap);
  if ((first >> 16) != 0) return {first & 0xffff, first >> 16, position + 4, position + 8, true};
  const std::uint64_t bytes = tag_word(raw + 4, swap);
  return {first, bytes, position + 8, position + 8 + (bytes + 7) / 8 * 8, false};
}

bool read_exactly(int fd, std::uint64_t position, void* out, std::size_t n) {
  auto* into = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(position));
    if (got <= 0) return false;
    into += got;
    position += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

tag_reader_t::tag_reader_t(int fd) : fd_(fd) {
  struct stat info {};
  if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_size > 0) size_ = static_cast<std::uint64_t>(info.st_size);
}

bool tag_reader_t::read(std::uint64_t position, void* out, std::size_t n) {
  if (fd_ < 0 || position > size_ || n > size_ - position) return false;
  if (n == 0) return true;  // out may be the null of an empty buffer
  auto* into = static_cast<unsigned char*>(out);
  if (position >= block_at_ && position - block_at_ + n <= block_.size()) {
    std::memcpy(into, block_.data() + (position - block_at_), n);
    return true;
  }
  if (n > tag_block) return read_exactly(fd_, position, into, n);
  block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(tag_block, size_ - position)));
  if (!read_exactly(fd_, position, block_.data(), block_.size())) {
    block_.clear();
    return false;
  }
  block_at_ = position;
  std::memcpy(into, block_.data(), n);
  return true;
}

namespace {

using namespace mat5;

// The most dimensions the library reads of a compressed variable.
constexpr std::uint64_t max_rank = 13;
// Inflated bytes looked at to decide whether a compressed element needs the
// retyping, and whether the library can read its header: its matrix's flags,
// dimensions and name.
constexpr std::size_t compressed_head = 4096;
constexpr std::size_t copy_block = 1 << 20;

void store_word(unsigned char* p, std::uint32_t v, bool swap) {
  if (swap) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

// Reads n bytes at a position of the element's (inflated) bytes; false past
// their end.
using read_t = std::function<bool(std::uint64_t position, unsigned char* out, std::size_t n)>;

// One tag word to rewrite: at `at`, the new word.
struct fix_t {
  std::uint64_t at;
  std::uint32_t word;
};

class walk_t {
 public:
  walk_t(const read_t& read, bool swap) : read_(read), swap_(swap) {}

  // The matrix whose data (array flags first) span [begin, end); stops
  // quietly where the bytes end or make no sense.
  void matrix(std::uint64_t begin, std::uint64_t end, int depth) {
    v5_tag_t flags, dims, name;
    std::uint32_t mat_class = 0;
    if (depth > max_depth || !tag(begin, end, flags) || flags.bytes < 8 || !word(flags.data, mat_class)) return;
    mat_class &= 0xff;
    if (!tag(flags.next, end, dims)) return;
    if (dims.type == mi_uint32) retype(flags.next, dims, mi_int32);
    std::uint64_t elements = 1;
    for (std::uint64_t i = 0; i + 4 <= dims.bytes; i += 4) {
      std::uint32_t d = 0;
      if (!word(dims.data + i, d) || __builtin_mul_overflow(elements, std::uint64_t{d}, &elements)) return;
    }
    if (!tag(dims.next, end, name)) return;
    if (name.type == mi_utf8) retype(dims.next, name, mi_int8);
    if (mat_class != class_cell && mat_class != class_struct) return;
    std::uint64_t position = name.next;
    std::uint64_t children = elements;
    if (mat_class == class_struct) {
      v5_tag_t length, names;
      std::uint32_t name_length = 0;
      if (!tag(position, end, length) || !word(length.data, name_length) || name_length == 0) return;
      if (!tag(length.next, end, names)) return;
      if (__builtin_mul_overflow(children, names.bytes / name_length, &children)) return;
      position = names.next;
    }
    for (std::uint64_t i = 0; i < children && position < end; ++i) {
      v5_tag_t child;
      if (!tag(position, end, child)) return;
      if (child.type == mi_matrix) matrix(child.data, child.data + child.bytes, depth + 1);
      position = child.next;
    }
  }

  // Whether the matrix's own header (flags, dimensions and name) lies whole
  // in [begin, end), of the types the library reads there.
  bool header(std::uint64_t begin, std::uint64_t end) {
    v5_tag_t flags, dims, name;
    if (!tag(begin, end, flags) || flags.small || flags.bytes < 8) return false;
    if (!tag(flags.next, end, dims) || (dims.type != mi_int32 && dims.type != mi_uint32)) return false;
    if (dims.bytes / 4 > max_rank || !tag(dims.next, end, name)) return false;
    return (name.type == mi_int8 || name.type == mi_utf8) && (name.small || name.next <= end);
  }

  std::vector<fix_t> fixes;

 private:
  bool tag(std::uint64_t position, std::uint64_t end, v5_tag_t& out) {
    unsigned char raw[8];
    if (position + sizeof raw > end || !read_(position, raw, sizeof raw)) return false;
    out = tag_at(raw, position, swap_);
    return tag_fits(out, end);
  }

  bool word(std::uint64_t position, std::uint32_t& out) {
    unsigned char raw[4];
    if (!read_(position, raw, sizeof raw)) return false;
    out = tag_word(raw, swap_);
    return true;
  }

  void retype(std::uint64_t at, const v5_tag_t& tag, std::uint32_t type) {
    fixes.push_back({at, tag.small ? static_cast<std::uint32_t>(tag.bytes << 16) | type : type});
  }

  const read_t& read_;
  bool swap_;
};

void apply(std::vector<unsigned char>& bytes, std::uint64_t base, const std::vector<fix_t>& fixes, bool swap) {
  for (const fix_t& fix : fixes) {
    if (fix.at >= base && fix.at - base + 4 <= bytes.size()) store_word(bytes.data() + (fix.at - base), fix.word, swap);
  }
}

// Up to most inflated bytes of a compressed element, in out; fewer when it
// ends or is broken. With `whole`, the stream is inflated to its end, and true
// only when it ends there, sound, after at least most bytes.
bool inflate_bytes(const std::vector<unsigned char>& packed, std::uint64_t most, std::vector<unsigned char>& out,
                   bool whole = false) {
  out.clear();
  inflate_stream_t stream;
  if (!stream.ready()) return false;
  z_stream& z = stream.get();
  z.next_in = const_cast<unsigned char*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  unsigned char block[1 << 14];
  int result = Z_OK;
  while (result == Z_OK && (whole || out.size() < most)) {
    z.next_out = block;
    z.avail_out = sizeof block;
    result = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof block - z.avail_out;
    out.insert(out.end(), block, block + std::min<std::uint64_t>(got, most - out.size()));
    if (got == 0) break;
  }
  return result == Z_STREAM_END && out.size() == most;
}

std::vector<unsigned char> deflate_bytes(const std::vector<unsigned char>& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<unsigned char> out(size);
  if (compress(out.data(), &size, plain.data(), static_cast<uLong>(plain.size())) != Z_OK) {
    throw std::runtime_error("Could not compress a MAT variable");
  }
  out.resize(size);
  return out;
}

// What the walk of an inflated element (its tag, then the matrix) finds: the
// fixes, and whether the library can read the matrix's header.
struct inflated_walk_t {
  std::vector<fix_t> fixes;
  bool header = false;
};

inflated_walk_t walk_inflated(const std::vector<unsigned char>& plain, bool swap) {
  if (plain.size() < 8 || tag_word(plain.data(), swap) != mi_matrix) return {};
  const read_t read = [&](std::uint64_t position, unsigned char* out, std::size_t n) {
    if (position + n > plain.size()) return false;
    std::memcpy(out, plain.data() + position, n);
    return true;
  };
  walk_t walk(read, swap);
  const std::uint64_t end = std::min<std::uint64_t>(plain.size(), 8 + std::uint64_t{tag_word(plain.data() + 4, swap)});
  inflated_walk_t out;
  out.header = walk.header(8, end);
  walk.matrix(8, end, 0);
  out.fixes = std::move(walk.fixes);
  return out;
}

// An empty double matrix without a name, written at `at`, which the library
// reads and steps over: tag, array flags, dimensions 0 x 0, name, real part;
// padded to end on a multiple of 8, where an uncompressed element ends.
std::vector<unsigned char> stand_in(bool swap, std::uint64_t at) {
  constexpr std::uint32_t content = 48;
  const std::uint32_t padding = static_cast<std::uint32_t>((8 - (at + 8 + content) % 8) % 8);
  const std::uint32_t words[] = {
      mi_matrix, content + padding, mi_uint32, 8, class_double, 0, mi_int32, 8, 0, 0, mi_int8, 0, mi_double, 0};
  std::vector<unsigned char> out(sizeof words + padding);
  for (std::size_t i = 0; i < std::size(words); ++i) store_word(out.data() + 4 * i, words[i], swap);
  return out;
}

// One top-level element of the file and what it becomes in the copy.
struct element_t {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;              // of its bytes in the file, padding included
  std::vector<fix_t> fixes;           // file positions, for an uncompressed matrix
  std::vector<unsigned char> packed;  // the new bytes of a compressed element (tag included)
  bool stand_in = false;              // an element the library cannot read, replaced
};

}  // namespace

retyped_t retype_mat_tags(int fd, const std::filesystem::path& copy) {
  retyped_t out;
  tag_reader_t in(fd);
  unsigned char header[header_bytes];
  if (!in.read(0, header, sizeof header)) return out;
  const unsigned char a = header[126], b = header[127];
  if (!((a == 'I' && b == 'M') || (a == 'M' && b == 'I'))) return out;
  const bool swap = a == 'M';
  const std::uint64_t size = in.size();
  const read_t from_file = [&](std::uint64_t position, unsigned char* into, std::size_t n) {
    return in.read(position, into, n);
  };

  std::vector<element_t> elements;
  bool needed = false;
  for (std::uint64_t position = header_bytes; position + 8 <= size;) {
    unsigned char raw[8];
    if (!from_file(position, raw, sizeof raw)) break;
    const std::uint32_t type = tag_word(raw, swap);
    const std::uint64_t bytes = tag_word(raw + 4, swap);
    const std::uint64_t data = position + 8;
    if ((type >> 16) != 0 || data + bytes > size) break;
    element_t element{
        position, type == mi_compressed ? data + bytes : std::min(size, (data + bytes + 7) / 8 * 8), {}, {}};
    if (type == mi_matrix) {
      walk_t walk(from_file, swap);
      walk.matrix(data, data + bytes, 0);
      element.fixes = std::move(walk.fixes);
      needed = needed || !element.fixes.empty();
    } else if (type == mi_compressed) {
      std::vector<unsigned char> packed(std::min<std::uint64_t>(bytes, compressed_head));
      if (!from_file(data, packed.data(), packed.size())) break;
      std::vector<unsigned char> head;
      inflate_bytes(packed, compressed_head, head);
      const inflated_walk_t walked = walk_inflated(head, swap);
      bool readable = walked.header;
      if (readable && !walked.fixes.empty()) {
        packed.resize(bytes);
        if (!from_file(data, packed.data(), packed.size())) break;
        // The whole matrix as it declares itself (no more than its bytes can
        // inflate to), from a stream sound to its end: a damaged element
        // would otherwise be carried under a fresh checksum.
        const std::uint64_t declared = 8 + std::uint64_t{tag_word(head.data() + 4, swap)};
        std::vector<unsigned char> plain;
        readable = declared <= bytes * max_inflation && inflate_bytes(packed, declared, plain, true);
        if (readable) {
          apply(plain, 0, walk_inflated(plain, swap).fixes, swap);
          std::vector<unsigned char> again = deflate_bytes(plain);
          element.packed.resize(8);
          store_word(element.packed.data(), mi_compressed, swap);
          store_word(element.packed.data() + 4, static_cast<std::uint32_t>(again.size()), swap);
          element.packed.insert(element.packed.end(), again.begin(), again.end());
        }
      }
      if (!readable) out.unreadable.push_back(elements.size());
      element.stand_in = !readable;
      needed = needed || !element.packed.empty() || element.stand_in;
    }
    elements.push_back(std::move(element));
    position = elements.back().end;
  }
  if (!needed) return out;

  std::ofstream file(copy, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  std::vector<unsigned char> block;
  std::uint64_t written = header_bytes;
  for (const element_t& element : elements) {
    if (!element.packed.empty() || element.stand_in) {
      const std::vector<unsigned char> bytes = element.stand_in ? stand_in(swap, written) : element.packed;
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      written += bytes.size();
      continue;
    }
    for (std::uint64_t at = element.begin; at < element.end; at += block.size()) {
      block.resize(std::min<std::uint64_t>(copy_block, element.end - at));
      if (!from_file(at, block.data(), block.size())) throw std::runtime_error("Could not read a MAT variable");
      apply(block, at, element.fixes, swap);
      file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
      written += block.size();
    }
  }
  file.flush();
  if (!file) throw std::runtime_error(trenka::format("Could not write '{:s}'", copy.string()));
  out.written = true;
  return out;
}

}  // namespace morvit::rd
