#include <unzip.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/exc.h"
#include "base/services/extract_target.h"
#include "base/services/format.h"
#include "base/services/zip.h"
#include "base/services/zip_entry.h"

namespace fs = std::filesystem;

namespace trenka::zip {

namespace {

constexpr std::size_t copy_piece = 65536;
constexpr std::string_view entry_error = "Error processing zip internal file";

struct zip_closer {
  void operator()(void* zip) const { unzClose(zip); }
};
using zip_handle = std::unique_ptr<void, zip_closer>;

// The current entry's whole name (its length is asked first, so no name is cut)
// and the rest of its central-directory record.
struct entry_t {
  std::string name;
  unz_file_info64 info{};
};

entry_t current_entry(unzFile zip) {
  entry_t entry;
  if (unzGetCurrentFileInfo64(zip, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    throw exc::error_t(entry_error);
  }
  entry.name.assign(entry.info.size_filename, '\0');
  if (unzGetCurrentFileInfo64(zip, &entry.info, entry.name.data(), entry.name.size(), nullptr, 0,
                              nullptr, 0) != UNZ_OK) {
    throw exc::error_t(entry_error);
  }
  return entry;
}

// A symbolic link stored by a Unix zipper: its mode sits in the top half of the
// external attributes, and its data is the link's target.
bool is_link(const unz_file_info64& info) {
  constexpr unsigned long unix_host = 3;
  constexpr unsigned long type_mask = 0170000;
  constexpr unsigned long link_type = 0120000;
  return (info.version >> 8) == unix_host && ((info.external_fa >> 16) & type_mask) == link_type;
}

// Copies the open entry to its file. A read, size, CRC or write failure
// removes the partial file and throws.
void copy_entry(unzFile zip, const fs::path& root, const entry_t& entry,
                std::vector<char>& buffer) {
  const std::string& name = entry.name;
  if (is_link(entry.info)) {
    // Never made: a link could lead later entries out of the folder.
    detail::warn_link(name);
    unzCloseCurrentFile(zip);
    return;
  }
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
  read_current(
      zip, buffer,
      [&](const char* data, std::size_t size) {
        if (!out.write(data, size)) {
          throw exc::error_t(
              trenka::format("Error writing {}: {}", out.path().string(), std::strerror(out.error())));
        }
      },
      trenka::format("{} {}", entry_error, name));
  out.finish();
}

// Whether the file ends in an end-of-central-directory record that lists no
// entry and no directory bytes: an archive written with nothing in it, which
// minizip refuses to open.
bool holds_no_entries(const std::string& archive) {
  constexpr std::size_t record_size = 22;
  constexpr std::size_t at_entries = 10;
  constexpr std::size_t at_directory_size = 12;
  constexpr std::size_t longest_comment = 65535;
  std::ifstream in(archive, std::ios::binary | std::ios::ate);
  if (!in) {
    return false;
  }
  const std::streamoff size = in.tellg();
  const std::size_t tail = static_cast<std::size_t>(std::min<std::streamoff>(size, record_size + longest_comment));
  std::string bytes(tail, '\0');
  in.seekg(size - static_cast<std::streamoff>(tail));
  if (tail < record_size || !in.read(bytes.data(), static_cast<std::streamsize>(tail))) {
    return false;
  }
  const std::size_t at = bytes.rfind(std::string_view("PK\x05\x06", 4), tail - record_size);
  if (at == std::string::npos) {
    return false;
  }
  const auto u16 = [&](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + k])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + k + 1])) << 8;
  };
  return u16(at_entries) == 0 && u16(at_directory_size) == 0 && u16(at_directory_size + 2) == 0;
}

// The open archive at its first entry; null for an archive without entries.
zip_handle open_zip(std::string_view archive) {
  const std::string archive_text(archive);
  zlib_filefunc64_def functions{};
  fill_fopen64_filefunc(&functions);
  zip_handle zip(unzOpen2_64(archive_text.c_str(), &functions));
  if (!zip && holds_no_entries(archive_text)) {
    return nullptr;
  }
  if (!zip || unzGoToFirstFile(zip.get()) != UNZ_OK) {
    throw exc::error_t(entry_error);
  }
  return zip;
}

}  // namespace

std::uint64_t declared_size_zip(std::string_view archive) {
  const zip_handle zip = open_zip(archive);
  std::uint64_t total = 0;
  while (zip) {
    const entry_t entry = current_entry(zip.get());
    if (!is_link(entry.info)) {
      total = detail::add_size(total, entry.info.uncompressed_size);
    }
    const int next = unzGoToNextFile(zip.get());
    if (next == UNZ_END_OF_LIST_OF_FILE) {
      return total;
    }
    if (next != UNZ_OK) {
      throw exc::error_t(entry_error);
    }
  }
  return total;
}

void extract_zip(std::string_view archive, std::string_view folder) {
  const fs::path root{std::string(folder)};
  const zip_handle zip = open_zip(archive);
  std::vector<char> buffer(copy_piece);
  while (zip) {
    const entry_t entry = current_entry(zip.get());
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
      throw exc::error_t(entry_error);
    }
    copy_entry(zip.get(), root, entry, buffer);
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
