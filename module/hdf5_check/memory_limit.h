#pragma once
// The memory one job of the check program (a walk, a read of texts) may add to
// what its process holds when it starts. Whatever the allocator, running past
// it ends the job as hdf5_check_out_of_memory (hdf5_check.h):
// - the plain allocator: the address space is capped, so an allocation past
//   it fails in the library (an error of its own, hdf5_errors.h) or as
//   std::bad_alloc, which the job reports;
// - AddressSanitizer, which maps far more address space than it hands out:
//   the bytes handed out are counted, and the allocation that goes past the
//   limit, or one the sanitizer refuses as too large, ends the process.
#include <cstdint>

namespace morvit::rd::hdf5 {

// Allows this process `bytes` more than it holds now.
void limit_memory(std::uint64_t bytes);

}  // namespace morvit::rd::hdf5
