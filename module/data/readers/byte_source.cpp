/*
 * Opens the file, measures it by seeking to its end, and serves reads from a window of at least 1
 * MiB. skip only moves the position; the next peek then checks whether the wanted bytes are still
 * buffered and, if not, refill keeps what is still unread and reads on, or seeks past the window.
 */
#include "module/data/readers/byte_source.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/sys.h"

namespace morvit::rd {

namespace {
// One MiB by default; refill grows the window when a single peek asks for more.
constexpr std::uint64_t window_size = 1u << 20;
}

ByteSource::ByteSource(const std::filesystem::path& path) {
  try {
    file_ = std::make_unique<trenka::sys::File>(path, trenka::sys::File::mode_read | trenka::sys::File::mode_binary);
  } catch (const std::exception& e) {
    throw trenka::exc::error_t(trenka::format("Cannot open file '{:s}': {:s}", path.string(), e.what()));
  }
  std::FILE* f = file_->handle();
  // ftello gives -1 on failure, which is checked before it is stored as an unsigned size.
  if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) < 0) {
    throw trenka::exc::error_t(trenka::format("Cannot read the size of file '{:s}'", path.string()));
  }
  size_ = static_cast<std::uint64_t>(ftello(f));
  fseeko(f, 0, SEEK_SET);
  window_.resize(window_size);
}

ByteSource::~ByteSource() = default;

std::uint64_t ByteSource::peek(std::uint64_t n, const std::uint8_t*& bytes) {
  // Clamping to remaining makes a peek at the end of the file return 0.
  n = std::min(n, remaining());
  if (position_ + n > window_start_ + window_fill_ || position_ < window_start_) refill(n);
  bytes = window_.data() + (position_ - window_start_);
  // The min covers a refill that got fewer bytes than asked, at end of file or on a read error.
  return std::min(n, window_start_ + window_fill_ - position_);
}

void ByteSource::skip(std::uint64_t n) { position_ += std::min(n, remaining()); }

// Keeps the unread part of the window, moves it to the front and reads on; a
// position past the window starts a fresh one there.
void ByteSource::refill(std::uint64_t n) {
  if (n > window_.size()) window_.resize(n);
  std::uint64_t kept = 0;
  if (position_ >= window_start_ && position_ < window_start_ + window_fill_) {
    kept = window_start_ + window_fill_ - position_;
    // memmove because the kept bytes and their new place may overlap.
    std::memmove(window_.data(), window_.data() + (position_ - window_start_), kept);
  } else {
    // After a skip past the buffered bytes the stream offset is at the window's end, so it must
    // seek to the position.
    fseeko(file_->handle(), static_cast<off_t>(position_), SEEK_SET);
  }
  window_start_ = position_;
  window_fill_ = kept;
  while (window_fill_ < window_.size()) {
    std::size_t got = std::fread(window_.data() + window_fill_, 1, window_.size() - window_fill_, file_->handle());
    // fread returning 0 ends the loop at end of file or on an error; the window keeps what was
    // read.
    if (got == 0) break;
    window_fill_ += got;
  }
}

}  // namespace morvit::rd
