/*
 * Writes an export through an ombrix::os::ReplacingFile so that the file is replaced only as a
 * whole. The constructor throws if the replacement cannot start. `write` keeps the first failure's
 * system text and refuses further bytes. `close` commits only when nothing failed, and otherwise
 * abandons and throws. The destructor abandons anything not closed.
 */
#include "ui/charts/output_file.h"

#include <system_error>
#include <utility>

#include "base/services/format.h"
#include "platform/os/replace_file.h"

namespace selkar::gfx {

namespace {

std::string errno_text(int code) { return std::generic_category().message(code); }

}  // namespace

output_error_t::output_error_t(const std::filesystem::path& path, std::string_view reason)
    : trenka::exc::error_t(trenka::format("Error writing {:s}: {:s}", path.string(), reason)), path_(path) {}

OutputFile::OutputFile(std::filesystem::path path)
    : path_(std::move(path)), file_(std::make_unique<ombrix::os::ReplacingFile>(path_)) {
  if (const int error = file_->error(); error != 0) throw output_error_t(path_, errno_text(error));
}

OutputFile::~OutputFile() {
  if (!closed_) discard();
}

bool OutputFile::write(const void* data, std::size_t size) {
  // After a failure or a close, every later write returns false without touching the file.
  if (!failure_.empty() || closed_) return false;
  if (file_->write(std::string_view(static_cast<const char*>(data), size))) return true;
  failure_ = errno_text(file_->error());
  return false;
}

void OutputFile::close() {
  if (closed_) return;
  closed_ = true;
  if (failure_.empty()) {
    if (const int error = file_->commit(); error != 0) failure_ = errno_text(error);
  }
  // A commit failure also lands here; closed_ is already set, so the destructor will not abandon a
  // second time after this throw.
  if (!failure_.empty()) {
    file_->abandon();
    throw output_error_t(path_, failure_);
  }
}

void OutputFile::discard() noexcept {
  closed_ = true;
  file_->abandon();
}

}  // namespace selkar::gfx
