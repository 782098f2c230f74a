/*
 * Turns archive entry names into paths kept below an extraction folder, makes the folders below it
 * without following links, and writes each entry through an output_file_t that deletes its file
 * unless finish() closes it cleanly. try_create_folders and output_file_t take paths as given, so
 * names pass through safe_relative first. The permission, size and error helpers serve the
 * extractors around these steps.
 */
#include "base/services/extract_target.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/services/exc.h"
#include "base/services/log.h"

namespace fs = std::filesystem;

namespace trenka::zip::detail {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::optional<fs::path> safe_relative(std::string_view name) {
  if (name.empty() || is_separator(name.front()) || name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // A letter followed by ':' is taken as a drive, so "C:x" is refused even with no separator after
  // it.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return std::nullopt;
  }
  fs::path relative;
  std::size_t start = 0;
  // Running while start <= size lets the part after the last separator be seen. "a//./b" gives the
  // parts "a", "", "." and "b", and so the path a/b.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) {
      ++end;
    }
    const std::string_view part = name.substr(start, end - start);
    // Any ".." is refused, even one that would stay inside, such as "a/../b".
    if (part == "..") {
      return std::nullopt;
    }
    if (!part.empty() && part != ".") {
      relative /= fs::path(std::string(part));
    }
    // After the last part this makes start size + 1, which ends the loop.
    start = end + 1;
  }
  return relative;
}

bool try_create_folders(const fs::path& root, const fs::path& relative, fs::path& failed) {
  std::error_code ec;
  // is_directory follows links, so the root itself may be reached through one. Only the components
  // below it are checked without following links.
  if (!fs::is_directory(root, ec)) {
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec)) {
      failed = root;
      return false;
    }
  }
  fs::path current = root;
  for (const fs::path& part : relative) {
    current /= part;
    // symlink_status does not follow links, so a link to a folder reports symlink and stops the
    // walk.
    const fs::file_type type = fs::symlink_status(current, ec).type();
    if (type == fs::file_type::directory) {
      continue;
    }
    if (type == fs::file_type::not_found) {
      fs::create_directory(current, ec);
      // The status is read again rather than trusting the result of create_directory, so a folder
      // that already exists by now still counts.
      if (fs::symlink_status(current, ec).type() == fs::file_type::directory) {
        continue;
      }
    }
    failed = current;
    return false;
  }
  return true;
}

void create_folders(const fs::path& root, const fs::path& relative) {
  fs::path failed;
  if (!try_create_folders(root, relative, failed)) {
    throw exc::error_t(trenka::format("Couldn't create directory {}", failed.string()));
  }
}

void apply_mode(const fs::path& path, unsigned stored) {
  constexpr unsigned permission_bits = 0777;
  constexpr unsigned owner_all = 0700;
  constexpr unsigned read_bits = 0444;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) {
    return;
  }
  // The current bits stand for what the creation mask left a new entry. The 0777 masks drop
  // setuid, setgid and sticky from both sides.
  unsigned allowed = static_cast<unsigned>(status.permissions()) & permission_bits;
  unsigned wanted = stored & permission_bits;
  if (status.type() == fs::file_type::directory) {
    // The owner bits are asked for, and they stay wherever the folder's current bits allow them.
    wanted |= owner_all;
  } else {
    // Current 0644 gives (0644 & 0444) >> 2 = 0111, so 0755 is allowed. A stored 0777 then becomes
    // 0755.
    allowed |= (allowed & read_bits) >> 2;  // execute where read is allowed
  }
  fs::permissions(path, static_cast<fs::perms>(wanted & allowed), fs::perm_options::replace, ec);
}

void warn_skipped(std::string_view name) {
  log::write_format(log::warn, "Skipping {} -- its name leaves the extraction folder", name);
}

void warn_link(std::string_view name) {
  log::write_format(log::warn, "Skipping {} -- links are not extracted", name);
}

std::uint64_t add_size(std::uint64_t a, std::uint64_t b) {
  // Saturates instead of wrapping: max - 1 plus 5 gives max.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool out_of_room(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

output_file_t::output_file_t(fs::path path) : path_(std::move(path)) {
  std::error_code ec;
  // Removing a link or file first makes fopen create a new file rather than write through a link
  // into its target.
  const fs::file_type type = fs::symlink_status(path_, ec).type();
  if (type == fs::file_type::symlink || type == fs::file_type::regular) {
    fs::remove(path_, ec);
  }
  handle_ = std::fopen(path_.c_str(), "wb");
  if (handle_ == nullptr) {
    throw std::runtime_error(std::strerror(errno));
  }
}

// handle_ is still set only when finish() did not run, so the partial file is removed.
output_file_t::~output_file_t() {
  if (handle_ != nullptr) {
    std::fclose(handle_);
    std::error_code ec;
    fs::remove(path_, ec);
  }
}

bool output_file_t::write(const void* data, std::size_t size) {
  if (size == 0 || std::fwrite(data, 1, size, handle_) == size) {
    return true;
  }
  // errno is kept at once, before any later call can change it.
  error_ = errno;
  return false;
}

void output_file_t::finish() {
  // Clearing handle_ first keeps the destructor from closing again after a failed fclose, and
  // makes a second finish() do nothing.
  std::FILE* handle = std::exchange(handle_, nullptr);
  if (handle != nullptr && std::fclose(handle) != 0) {
    // Saved before fs::remove, which may change errno.
    const int error = errno;
    error_ = error;
    std::error_code ec;
    fs::remove(path_, ec);
    throw std::runtime_error(std::strerror(error));
  }
}

}  // namespace trenka::zip::detail
