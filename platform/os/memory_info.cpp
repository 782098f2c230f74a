#include "platform/os/memory_info.h"

#include <sys/sysinfo.h>

namespace ombrix::os {

std::uint64_t total_physical_memory() {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  return static_cast<std::uint64_t>(si.totalram) * static_cast<std::uint64_t>(si.mem_unit);
}

}  // namespace ombrix::os
