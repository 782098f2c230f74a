/*
 * Wraps a C stdio stream for reading and writing files. The constructor builds the fopen mode text
 * from the flag bits and throws runtime_error with the strerror text when the open fails. A file
 * opened for reading gets a zero-filled buffer of read_buffer_size bytes; a text-mode read also
 * scans for its line-ending style and rewinds. read fills that buffer in blocks, and readline
 * reads one NUL-terminated line into it. The destructor flushes written files before closing.
 */
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/services/sys.h"

namespace trenka::sys {

// The trailing () value-initializes the array, so it starts all zeros; data points into the owned
// array.
buffer_t::buffer_t(std::uint64_t n) : array(new char[n]()), size(n), data(array.get()) {}

File::File(const std::filesystem::path& path, int mode) : path_(path), mode_(mode) {
  std::string text;
  // Letters go in a fixed order, so mode_read | mode_binary gives "rb".
  if ((mode & mode_read) != 0) text += 'r';
  if ((mode & mode_write) != 0) text += 'w';
  if ((mode & mode_append) != 0) text += 'a';
  if ((mode & mode_binary) != 0) text += 'b';
  // Cleared so that an fopen failing without setting errno reports EINVAL, not a stale code.
  errno = 0;
  handle_ = std::fopen(path.c_str(), text.c_str());
  if (handle_ == nullptr) {
    int err = errno != 0 ? errno : EINVAL;
    throw std::runtime_error(std::strerror(err));
  }
  if ((mode & mode_read) != 0) {
    buffer_ = buffer_t(read_buffer_size);
    // detect_eol rewinds, so the first read still starts at offset 0.
    if ((mode & mode_binary) == 0) detect_eol();
  }
}

// A temporary file gets no buffer, so read returns 0 and readline returns nullptr for it.
File::File(temporary_t) : mode_(mode_write | mode_binary) {
  errno = 0;
  handle_ = std::tmpfile();
  if (handle_ == nullptr) {
    int err = errno != 0 ? errno : EINVAL;
    throw std::runtime_error(std::strerror(err));
  }
}

File::~File() {
  if ((mode_ & (mode_write | mode_append)) != 0) std::fflush(handle_);
  std::fclose(handle_);
}

// feof is set only after a read has hit the end, so this stays true after the last byte until a
// further read reaches end of file.
bool File::good() const { return std::feof(handle_) == 0 && std::ferror(handle_) == 0; }

std::uint64_t File::read() {
  if (buffer_.size == 0) return 0;
  return std::fread(buffer_.data, 1, buffer_.size, handle_);
}

char* File::readline() {
  if (!good() || buffer_.size == 0) return nullptr;
  // CR-only and CRLF files both stop at CR; the LF of a CRLF pair is consumed after the loop.
  const int terminator = eol_ == eol_lf ? '\n' : '\r';
  // One byte is kept for the NUL: with an 8-byte buffer at most 7 characters come back, and the
  // rest of a longer line comes with the next call.
  const std::uint64_t capacity = buffer_.size - 1;
  std::uint64_t n = 0;
  int c = 0;
  while (n < capacity) {
    c = std::fgetc(handle_);
    if (c == EOF || c == terminator) break;
    buffer_.data[n++] = static_cast<char>(c);
  }
  buffer_.data[n] = '\0';
  // Only a real CRLF pair is one end-of-line; a lone CR keeps what follows it.
  if (eol_ == eol_crlf && c == '\r') {
    int next = std::fgetc(handle_);
    if (next != '\n' && next != EOF) std::ungetc(next, handle_);
  }
  return buffer_.data;
}

// Moves relative to the current position; the fseek result is dropped.
void File::seek(long offset) { std::fseek(handle_, offset, SEEK_CUR); }

void File::detect_eol() {
  for (;;) {
    int c = std::fgetc(handle_);
    if (c == EOF) break;
    if (c == '\n') {
      eol_ = eol_lf;
      break;
    }
    if (c == '\r') {
      // Reads one more character to tell CRLF from a lone CR; a file with neither leaves eol_ as
      // it was.
      eol_ = std::fgetc(handle_) == '\n' ? eol_crlf : eol_cr;
      break;
    }
  }
  std::rewind(handle_);
}

void File::write_line(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), handle_) != text.size() ||
      std::fwrite("\n", 1, 1, handle_) != 1) {
    // Any short write of the text or of the newline becomes a system_error built from errno.
    throw std::system_error(errno, std::generic_category());
  }
}

}  // namespace trenka::sys
