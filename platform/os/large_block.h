#pragma once
// Memory for large sample arrays: a block that std::free releases, aligned to
// 2 MiB and advised for transparent huge pages (madvise) when it spans at least
// one, so that first touching hundreds of megabytes costs few page faults.
// Leaves out: explicit huge-page pools; smaller blocks are plain malloc.
#include <cstddef>

namespace ombrix::os {

// Null when the memory cannot be had.
void* allocate_large_block(std::size_t bytes);

}  // namespace ombrix::os
