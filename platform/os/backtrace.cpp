/*
 * Opens the file for writing by its owner only, emptied first, then writes up to 128 frames of the
 * calling thread's stack as symbol text straight to that descriptor.
 */
#include "platform/os/backtrace.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace ombrix::os {
namespace {
constexpr int max_frames = 128;
}  // namespace

bool write_backtrace(const std::filesystem::path& file) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  void* frames[max_frames];
  int n = backtrace(frames, max_frames);
  backtrace_symbols_fd(frames, n, fd);
  close(fd);
  return true;
}

}  // namespace ombrix::os
