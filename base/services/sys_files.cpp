/*
 * Free helpers for paths: existence and size through an OS query, a case-insensitive suffix check,
 * a write-permission check on the parent folder, a line count through File::readline, and error
 * texts for codes.
 */
#include <cctype>
#include <cerrno>

#include "base/services/sys.h"
#include "platform/os/file_system.h"

namespace trenka::sys {

bool exists(const std::filesystem::path& path) { return ombrix::os::query_file(path).ok; }

long size(const std::filesystem::path& path) {
  auto info = ombrix::os::query_file(path);
  // A file that cannot be queried reports 0, the same as an empty one.
  return info.ok ? static_cast<long>(info.size) : 0;
}

bool ext_check(const std::filesystem::path& path, std::string_view ext) {
  std::string text = path.string();
  if (ext.size() > text.size()) return false;
  // Compares from the end, ignoring case; no dot is implied, so "photo.JPG" matches ".jpg" and
  // "x.ajpg" matches "jpg". An empty ext always matches.
  for (std::size_t i = 1; i <= ext.size(); ++i) {
    auto a = static_cast<unsigned char>(text[text.size() - i]);
    auto b = static_cast<unsigned char>(ext[ext.size() - i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

bool write_check(const std::filesystem::path& path, std::string& message) {
  int err = ombrix::os::can_create_file_in(path.parent_path());
  if (err == 0) return true;
  // message is written only on failure.
  message =
      "User does not have permission to write at '" + path.string() + "': " + get_error_string(err);
  return false;
}

std::uint64_t line_count(const std::filesystem::path& path) {
  File file(path, File::mode_read);
  // Starts at 1 and grows by one for each readline call made while the file is still good.
  std::uint64_t count = 1;
  while (file.good()) {
    file.readline();
    ++count;
  }
  return count;
}

std::string get_error_string(int code) { return ombrix::os::error_text(code); }

// Reads errno as it is now, so call it before anything else can change it.
std::string get_error_string() { return get_error_string(errno); }

}  // namespace trenka::sys
