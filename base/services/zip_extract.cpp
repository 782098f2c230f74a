#include <unzip.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "base/services/extract_target.h"
#include "base/services/format.h"
#include "base/services/zip.h"

namespace fs = std::filesystem;

namespace trenka::zip {

namespace {

constexpr std::size_t copy_piece = 65536;
constexpr std::string_view entry_error = "Error processing zip internal file";

struct zip_closer {
  void operator()(void* zip) const { unzClose(zip); }
};
using zip_handle = std::unique_ptr<void, zip_closer>;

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

[[noreturn]] void fail_entry(std::string_view name, int code) {
  throw exc::error_t(trenka::format("{} {}: {}", entry_error, name, reason(code)), code);
}

// The current entry's whole name: its length is asked first, so no name is cut.
std::string current_name(unzFile zip) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    throw exc::error_t(entry_error);
  }
  std::string name(info.size_filename, '\0');
  if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    throw exc::error_t(entry_error);
  }
  return name;
}

// Copies the open entry to its file. A read, CRC or write failure removes the
// partial file and throws.
void copy_entry(unzFile zip, const fs::path& root, const std::string& name,
                std::vector<char>& buffer) {
  const std::optional<fs::path> relative = detail::safe_relative(name);
  const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
  if (!relative || (relative->empty() && !folder)) {
    detail::warn_skipped(name);
    unzCloseCurrentFile(zip);
    return;
  }
  if (folder) {
    unzCloseCurrentFile(zip);
    detail::create_folders(root, *relative);
    return;
  }
  detail::create_folders(root, relative->parent_path());
  detail::output_file_t out(root / *relative);
  for (;;) {
    const int count = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (count < 0) {
      unzCloseCurrentFile(zip);
      fail_entry(name, count);
    }
    if (count == 0) {
      break;
    }
    if (!out.write(buffer.data(), static_cast<std::size_t>(count))) {
      unzCloseCurrentFile(zip);
      throw exc::error_t(trenka::format("Error writing {}", out.path().string()));
    }
  }
  const int closed = unzCloseCurrentFile(zip);
  if (closed != UNZ_OK) {
    fail_entry(name, closed);
  }
  out.finish();
}

}  // namespace

void extract_zip(std::string_view archive, std::string_view folder) {
  const std::string archive_text(archive);
  const fs::path root{std::string(folder)};
  zlib_filefunc64_def functions{};
  fill_fopen64_filefunc(&functions);
  zip_handle zip(unzOpen2_64(archive_text.c_str(), &functions));
  if (!zip || unzGoToFirstFile(zip.get()) != UNZ_OK) {
    throw exc::error_t(entry_error);
  }
  std::vector<char> buffer(copy_piece);
  for (;;) {
    const std::string name = current_name(zip.get());
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
      throw exc::error_t(entry_error);
    }
    copy_entry(zip.get(), root, name, buffer);
    const int next = unzGoToNextFile(zip.get());
    if (next == UNZ_END_OF_LIST_OF_FILE) {
      return;
    }
    if (next != UNZ_OK) {
      throw exc::error_t(entry_error);
    }
  }
}

}  // namespace trenka::zip
