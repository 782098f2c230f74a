/*
 * Reports physical memory from sysinfo, and how much memory the process may still map under its
 * own rlimits. That room is each limit less the matching figure in /proc/self/status.
 * address_space_room takes the smaller of the address-space and data rooms.
 */
#include "platform/os/memory_info.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace ombrix::os {

namespace {

constexpr std::uint64_t k_unlimited = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k_kib = 1024;

// A "Key:   123 kB" line of /proc/self/status in bytes; 0 when absent.
std::uint64_t status_bytes(const char* key) {
  // The file is reread on each call. An unreadable file or a missing key yields 0 bytes used.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  const std::size_t key_length = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // The colon must follow the key directly, so "VmSize" does not match a longer key. Example:
    // "VmSize:   123456 kB" gives 126418944 bytes.
    if (std::strncmp(line, key, key_length) == 0 && line[key_length] == ':') {
      if (std::sscanf(line + key_length + 1, "%llu", &kib) != 1) kib = 0;
      break;
    }
  }
  std::fclose(f);
  return kib * k_kib;
}

std::uint64_t room_under(int resource, const char* used_key) {
  rlimit limit{};
  // A limit that cannot be read counts as no limit.
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return k_unlimited;
  const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
  const std::uint64_t used = status_bytes(used_key);
  // Example: RLIMIT_AS of 4 GiB with VmSize at 1 GiB leaves 3 GiB. Use above the limit gives 0
  // instead of wrapping around.
  return cap > used ? cap - used : 0;
}

}  // namespace

std::uint64_t total_physical_memory() {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  // totalram is counted in units of mem_unit bytes.
  return static_cast<std::uint64_t>(si.totalram) * static_cast<std::uint64_t>(si.mem_unit);
}

std::uint64_t address_space_room() {
  const std::uint64_t as = room_under(RLIMIT_AS, "VmSize");
  const std::uint64_t data = room_under(RLIMIT_DATA, "VmData");
  return as < data ? as : data;
}

}  // namespace ombrix::os
