#pragma once
// The file a cairo painter writes, and the error that names it. The bytes go
// to a sibling that replaces the file only when the whole export is written
// (ombrix::os::ReplacingFile): a failed or killed export leaves the file as
// it was, and a symbolic link stays and has its target replaced.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/services/exc.h"

namespace ombrix::os {
class ReplacingFile;
}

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
  // Starts the replacement; throws output_error_t with the system's text.
  explicit OutputFile(std::filesystem::path path);
  // Discards what was written unless `close` succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False after a failed write; the first failure's text is kept.
  bool write(const void* data, std::size_t size);
  // Puts the whole file in place; throws output_error_t, leaving the file as
  // it was, when this or an earlier write failed.
  void close();
  // Drops what was written; the file stays as it was.
  void discard() noexcept;

  const std::filesystem::path& path() const noexcept { return path_; }
  // The first write failure's text; empty while every write succeeded.
  const std::string& failure() const noexcept { return failure_; }

 private:
  std::filesystem::path path_;
  std::unique_ptr<ombrix::os::ReplacingFile> file_;
  bool closed_ = false;
  std::string failure_;
};

}  // namespace selkar::gfx
