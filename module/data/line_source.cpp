/*
 * Splits a file into lines block by block. fill loads the next block from the File, and next scans
 * it for the terminator, returning a view into the block, or into carry_ when a line crosses
 * blocks, and counts each line it returns. skip and count_lines are built on next.
 */
#include "module/data/line_source.h"

#include <cstring>

#include "base/services/sys.h"

namespace morvit::rd {

LineSource::LineSource(const std::filesystem::path& path)
    : file_(std::make_unique<trenka::sys::File>(path, trenka::sys::File::mode_read)) {
  // The File settles the line-end kind from the first line end of the file.
  terminator_ = file_->eol() == trenka::sys::File::eol_cr ? '\r' : '\n';
}

LineSource::~LineSource() = default;

bool LineSource::fill() {
  if (at_end_) return false;
  const std::uint64_t n = file_->read();
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  begin_ = file_->buffer().data;
  end_ = begin_ + n;
  return true;
}

bool LineSource::next(std::string_view& line) {
  // Clearing the carry here makes any view returned earlier from carry_ invalid.
  carry_.clear();
  for (;;) {
    if (begin_ == end_ && !fill()) {
      if (carry_.empty()) return false;
      break;  // a last line without its end
    }
    const void* hit = std::memchr(begin_, terminator_, static_cast<std::size_t>(end_ - begin_));
    if (hit != nullptr) {
      const char* stop = static_cast<const char*>(hit);
      if (carry_.empty()) {
        line = std::string_view(begin_, static_cast<std::size_t>(stop - begin_));
      } else {
        carry_.append(begin_, stop);
        line = carry_;
      }
      begin_ = stop + 1;
      ++number_;
      // Only in LF files is a trailing CR removed, so "a\r\n" gives "a".
      if (terminator_ == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      return true;
    }
    carry_.append(begin_, end_);
    begin_ = end_;
    // A line longer than the block comes back in block-sized pieces.
    if (carry_.size() >= trenka::sys::File::read_buffer_size) break;
  }
  line = carry_;
  ++number_;
  if (terminator_ == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

bool LineSource::skip(std::uint64_t n) {
  std::string_view line;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!next(line)) return false;
  }
  return true;
}

std::uint64_t count_lines(const std::filesystem::path& path) {
  LineSource source(path);
  std::string_view line;
  while (source.next(line)) {
  }
  return source.number();
}

}  // namespace morvit::rd
