#include "module/hdf5_check/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "module/data/readers/hdf5_check.h"

// The sanitizer's interface, present only in a sanitized build.
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) int __sanitizer_get_ownership(const volatile void*);
__attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);
__attribute__((weak)) void __asan_set_error_report_callback(void (*)(const char*));
}

namespace morvit::rd::hdf5 {
namespace {

// The sanitizer's names for its refusals of an allocation.
constexpr const char* refusals[] = {
    "SUMMARY: AddressSanitizer: out-of-memory", "SUMMARY: AddressSanitizer: allocation-size-too-big",
    "SUMMARY: AddressSanitizer: calloc-overflow", "SUMMARY: AddressSanitizer: rss-limit-exceeded"};

// The address space this process has mapped now, in bytes.
rlim_t mapped_now() {
  unsigned long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Bytes handed out since the limit was set, and the limit.
struct held_t {
  std::uint64_t bytes = 0;
  std::uint64_t limit = 0;
};

held_t held;

// Whether the limit is set, and whether an allocation was refused since.
std::atomic<bool> limited{false};
std::atomic<bool> refused{false};

void on_allocate(const volatile void*, std::size_t size) {
  held.bytes += size;
  if (held.bytes > held.limit) ::_exit(hdf5_check_out_of_memory);
}

// Blocks from before the limit was set count as nothing handed out. A block
// the allocator does not own is left to its report of the bad free.
void on_free(const volatile void* block) {
  if (__sanitizer_get_ownership(block) == 0) return;
  held.bytes -= std::min<std::uint64_t>(held.bytes, __sanitizer_get_allocated_size(block));
}

// Ends the process before the sanitizer's own report ends it with a status
// that would read as a crash.
void on_report(const char* report) {
  for (const char* refusal : refusals) {
    if (std::strstr(report, refusal) != nullptr) ::_exit(hdf5_check_out_of_memory);
  }
}

// Whether this program runs under AddressSanitizer.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

}  // namespace

void limit_memory(std::uint64_t bytes) {
  refused = false;
  limited = true;
  if (sanitized()) {
    held = {0, bytes};
    __asan_set_error_report_callback(on_report);
    __sanitizer_install_malloc_and_free_hooks(on_allocate, on_free);
    return;
  }
  const rlim_t now = mapped_now();
  const rlim_t space = bytes > RLIM_INFINITY - now ? RLIM_INFINITY : now + bytes;
  const rlimit limits{space, space};
  setrlimit(RLIMIT_AS, &limits);
}

void note_refused_allocation() noexcept {
  if (limited.load(std::memory_order_relaxed)) refused.store(true, std::memory_order_relaxed);
}

bool allocation_refused() noexcept { return refused.load(std::memory_order_relaxed); }

}  // namespace morvit::rd::hdf5
