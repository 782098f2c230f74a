#pragma once
// Where the extractors put an entry, and the file they write it to. Every entry
// lands below its extraction folder: names that are absolute or climb out are
// refused, and folders are made one component at a time without following links.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

namespace trenka::zip::detail {

// The entry's path relative to the extraction folder, with "/" and "\" both taken
// as separators and "." components dropped (so "./" is the folder itself, an empty
// path). None when the entry must be skipped: an empty name, an absolute name (root,
// "\" or drive letter), a ".." component or a NUL byte.
std::optional<std::filesystem::path> safe_relative(std::string_view name);

// Creates root and then each folder of relative below it, one component at a time.
// A component that is a symbolic link or a file, or that cannot be made, stops the
// walk: false, with failed set to that component.
bool try_create_folders(const std::filesystem::path& root, const std::filesystem::path& relative,
                        std::filesystem::path& failed);

// The same, throwing trenka::exc::error_t "Couldn't create directory <path>".
void create_folders(const std::filesystem::path& root, const std::filesystem::path& relative);

// Logs a refused entry name at severity warn.
void warn_skipped(std::string_view name);

// Logs a link entry, which is never made, at severity warn.
void warn_link(std::string_view name);

// a + b, or the largest size when that does not fit.
std::uint64_t add_size(std::uint64_t a, std::uint64_t b);

// True for a write error that says the disk (or the process's share of it) is
// full: the extraction stops there rather than go on entry by entry.
bool out_of_room(int error);

// Gives an extracted file or folder the archive's permission bits, but never more
// than a new entry gets here (the process's file-creation mask; a file may be
// executable where it is readable) and never setuid, setgid or sticky. Folders stay
// usable by their owner. Failures are ignored.
void apply_mode(const std::filesystem::path& path, unsigned stored);

// One output file. A link or file already at the path is replaced, never written
// through. Unless finish() succeeds, the destructor closes and removes the file, so
// a failed entry leaves no partial file behind.
class output_file_t {
 public:
  // Throws std::runtime_error with the C library's text for the error.
  explicit output_file_t(std::filesystem::path path);
  output_file_t(const output_file_t&) = delete;
  output_file_t& operator=(const output_file_t&) = delete;
  ~output_file_t();

  // False on a short write; error() then tells why.
  bool write(const void* data, std::size_t size);
  int error() const { return error_; }
  // Flushes and closes; throws std::runtime_error when that fails (error()
  // then tells why).
  void finish();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::FILE* handle_ = nullptr;
  int error_ = 0;
};

}  // namespace trenka::zip::detail
