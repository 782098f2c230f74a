/*
 * Reads one open minizip entry through the caller's buffer and hands each piece to a callback. Any
 * minizip or zlib failure becomes an exc::error_t that joins the caller's failure text with a
 * reason from `reason`. An entry_closer guard closes the entry on every exit, including a throw
 * from the callback. The normal path closes by hand so that the close result can be checked.
 */
#include "base/services/zip_entry.h"

#include <unzip.h>

#include <cstdint>

#include "base/services/exc.h"
#include "base/services/format.h"

namespace trenka::zip {

// Any code not listed here falls to the default text.
std::string_view reason(int code) {
  switch (code) {
    case UNZ_CRCERROR:
      return "CRC mismatch";
    case UNZ_ERRNO:
      return "read error";
    case UNZ_BADZIPFILE:
      return "damaged archive";
    case Z_DATA_ERROR:
      return "corrupt compressed data";
    case Z_MEM_ERROR:
      return "out of memory";
    default:
      return "unexpected error";
  }
}

namespace {

[[noreturn]] void fail(std::string_view failure, std::string_view why, int code) {
  throw exc::error_t(trenka::format("{}: {}", failure, why), code);
}

// Closes the entry unless closed by hand.
class entry_closer {
 public:
  explicit entry_closer(unzFile zip) : zip_(zip) {}
  entry_closer(const entry_closer&) = delete;
  entry_closer& operator=(const entry_closer&) = delete;
  ~entry_closer() {
    if (zip_ != nullptr) unzCloseCurrentFile(zip_);
  }
  // Clears the handle so the destructor does not close the entry a second time.
  int close() {
    const int closed = unzCloseCurrentFile(zip_);
    zip_ = nullptr;
    return closed;
  }

 private:
  unzFile zip_;
};

}  // namespace

void read_current(void* archive, std::span<char> buffer, const piece_fn& take, std::string_view failure) {
  const unzFile zip = static_cast<unzFile>(archive);
  entry_closer entry(zip);
  unz_file_info64 info{};
  // Only the recorded uncompressed size is wanted, so no buffers are passed for the name, extra
  // field or comment.
  const int asked = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (asked != UNZ_OK) fail(failure, reason(asked), asked);
  std::uint64_t count = 0;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) fail(failure, reason(n), n);
    if (n == 0) break;
    count += static_cast<std::uint64_t>(n);
    take(buffer.data(), static_cast<std::size_t>(n));
  }
  // A damaged stream may end before the recorded size; minizip then returns
  // no error and checks no CRC.
  if (count != info.uncompressed_size) fail(failure, "size differs from the recorded size", UNZ_BADZIPFILE);
  // minizip reports a CRC mismatch at this close once the whole entry has been read, which is why
  // its result is checked.
  const int closed = entry.close();
  if (closed != UNZ_OK) fail(failure, reason(closed), closed);
}

}  // namespace trenka::zip
