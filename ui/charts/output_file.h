#pragma once
// The file a cairo painter writes, and the error that names it. A regular
// file whose writing failed is removed, so a failed export never leaves half
// a file.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/services/exc.h"

namespace selkar::gfx {

// An export that cannot be written: "Error writing {path}: {reason}".
class output_error_t : public trenka::exc::error_t {
 public:
  output_error_t(const std::filesystem::path& path, std::string_view reason);
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

class OutputFile {
 public:
  // Creates or truncates the file; throws output_error_t with the system's text.
  explicit OutputFile(std::filesystem::path path);
  // Removes the file unless `close` succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False after a short write; the first failure's text is kept.
  bool write(const void* data, std::size_t size);
  // Closes the file; throws output_error_t and removes the file when this or an
  // earlier write failed.
  void close();
  // Closes and removes the file when it is a regular file.
  void discard() noexcept;

  const std::filesystem::path& path() const noexcept { return path_; }
  // The first write failure's text; empty while every write succeeded.
  const std::string& failure() const noexcept { return failure_; }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool closed_ = false;
  bool regular_ = false;  // only a regular file is removed, never a device or pipe
  std::string failure_;
};

}  // namespace selkar::gfx
