/*
 * Passes a huge-page hint to madvise for the whole pages inside a large block. Where MADV_HUGEPAGE
 * is not defined, the function does nothing.
 */
#include "platform/os/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ombrix::os {

void advise_large_pages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  if (block == nullptr || bytes < large_page_threshold) return;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  // madvise needs a page-aligned start, so the start is rounded up. Example: with 4096-byte pages,
  // 0x1010 becomes 0x2000, and the partial page before it is skipped.
  const std::uintptr_t first =
      (start + static_cast<std::uintptr_t>(page) - 1) & ~(static_cast<std::uintptr_t>(page) - 1);
  const std::uintptr_t end = start + bytes;
  if (end <= first) return;
  // The result is ignored because this is only a hint.
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace ombrix::os
