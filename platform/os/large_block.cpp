/*
 * Serves small requests with malloc and large ones with 2 MiB-aligned aligned_alloc, advising huge
 * pages on the large ones.
 */
#include "platform/os/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

namespace ombrix::os {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;
}

void* allocate_large_block(std::size_t bytes) {
  // Zero becomes one byte, so a non-null result still means success.
  if (bytes < huge_page) return std::malloc(bytes == 0 ? 1 : bytes);
  // aligned_alloc needs a size that is a multiple of the alignment. Example: 3 MiB rounds to 4
  // MiB.
  const std::size_t rounded = (bytes + huge_page - 1) & ~(huge_page - 1);
  // A size near SIZE_MAX wraps to a smaller value; that case fails rather than allocating too
  // little.
  if (rounded < bytes) return nullptr;
  void* block = std::aligned_alloc(huge_page, rounded);
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);  // advice only: failure changes nothing
  return block;
}

}  // namespace ombrix::os
