#pragma once
// Large pages for big buffers: asks the kernel to back a block with large
// pages where it can (fewer page faults when a fresh buffer is first written).
// Only a hint: nothing happens where the system has no such pages or the
// block is small, and no error is reported.
#include <cstddef>

namespace ombrix::os {

// Blocks below this size are left alone.
inline constexpr std::size_t large_page_threshold = std::size_t{4} << 20;

void advise_large_pages(void* block, std::size_t bytes) noexcept;

}  // namespace ombrix::os
