#include "platform/os/elf_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ombrix::os {
namespace {

// This process's own ELF class and data encoding.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char native_data = ELFDATA2LSB;
#else
constexpr unsigned char native_data = ELFDATA2MSB;
#endif
constexpr unsigned char native_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// More program headers than any real library has: a header claiming more is
// damaged, and reading it would only waste memory.
constexpr std::uint64_t max_segments = 4096;

class fd_t {
 public:
  explicit fd_t(int fd) : fd_(fd) {}
  ~fd_t() {
    if (fd_ >= 0) ::close(fd_);
  }
  fd_t(const fd_t&) = delete;
  fd_t& operator=(const fd_t&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool read_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
  auto* at = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// [offset, offset + length) inside a file of `size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

std::string library_defect(const std::filesystem::path& file) {
  // Non-blocking, so that a FIFO or a device never stalls the check.
  const fd_t fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::string("unreadable (") + std::strerror(errno) + ")";
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::string("uninspectable (") + std::strerror(errno) + ")";
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const auto size = static_cast<std::uint64_t>(info.st_size);

  ElfW(Ehdr) header{};
  if (size < SELFMAG || !read_at(fd.get(), &header, SELFMAG, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return "not an ELF file";
  }
  if (!read_at(fd.get(), &header, sizeof header, 0)) return "cut short: its ELF header is incomplete";
  if (header.e_ident[EI_CLASS] != native_class || header.e_ident[EI_DATA] != native_data) {
    return "an ELF file of another machine class";
  }
  if (header.e_type != ET_DYN) return "not a shared library";
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum > max_segments) {
    return "not a shared library: its program headers are damaged";
  }
  const std::uint64_t table_size = std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (!inside(header.e_phoff, table_size, size)) return "cut short: its program headers reach past its end";
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!read_at(fd.get(), segments.data(), table_size, header.e_phoff)) {
    return "cut short: its program headers cannot be read";
  }
  bool loadable = false;
  for (const ElfW(Phdr)& segment : segments) {
    if (segment.p_type == PT_LOAD) loadable = true;
    if (segment.p_filesz == 0) continue;
    if (!inside(segment.p_offset, segment.p_filesz, size)) return "cut short: a segment reaches past its end";
  }
  if (!loadable) return "not a shared library: it has no loadable segment";
  return {};
}

}  // namespace ombrix::os
