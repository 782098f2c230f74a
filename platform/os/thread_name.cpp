/*
 * Names the calling thread, trimmed to the kernel's byte limit, and reports its kernel thread id.
 */
#include "platform/os/thread_name.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace ombrix::os {

void set_current_thread_name(std::string_view name) {
  // A cut name steps back over continuation bytes (10xxxxxx), so the cut falls before a sequence's
  // lead byte.
  std::size_t n = std::min(name.size(), thread_name_max);
  // Do not cut a UTF-8 sequence in half.
  if (n < name.size()) {
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  std::string cut(name.substr(0, n));
  pthread_setname_np(pthread_self(), cut.c_str());
}

std::uint32_t current_thread_id() { return static_cast<std::uint32_t>(gettid()); }

}  // namespace ombrix::os
