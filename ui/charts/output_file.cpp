#include "ui/charts/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/services/format.h"

namespace selkar::gfx {

namespace {

std::string errno_text(int code) { return std::generic_category().message(code); }

}  // namespace

output_error_t::output_error_t(const std::filesystem::path& path, std::string_view reason)
    : trenka::exc::error_t(trenka::format("Error writing {:s}: {:s}", path.string(), reason)), path_(path) {}

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)) {
  // The name goes to the system byte for byte.
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) throw output_error_t(path_, errno_text(errno));
  struct stat status {};
  regular_ = ::fstat(::fileno(file_), &status) == 0 && S_ISREG(status.st_mode);
}

OutputFile::~OutputFile() {
  if (!closed_) discard();
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (!failure_.empty() || file_ == nullptr) return false;
  if (size == 0) return true;
  if (std::fwrite(data, 1, size, file_) != size) {
    failure_ = errno_text(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void OutputFile::close() {
  if (closed_) return;
  if (file_ != nullptr) {
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    if (!flushed && failure_.empty()) failure_ = errno_text(errno != 0 ? errno : EIO);
    const bool ok = std::fclose(file_) == 0;
    if (!ok && failure_.empty()) failure_ = errno_text(errno != 0 ? errno : EIO);
    file_ = nullptr;
  }
  if (!failure_.empty()) {
    discard();
    throw output_error_t(path_, failure_);
  }
  closed_ = true;
}

void OutputFile::discard() noexcept {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  closed_ = true;
  if (!regular_) return;
  regular_ = false;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace selkar::gfx
