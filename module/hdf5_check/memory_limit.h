#pragma once
// The memory one job of the check program (a walk, a read of texts) may add to
// what its process holds when it starts. Whatever the allocator, running past
// it ends the job as hdf5_check_out_of_memory (hdf5_check.h):
// - the plain allocator: the address space is capped, so an allocation past
//   it fails; the program's own allocation functions (allocation_watch.cpp)
//   note each one refused, and a job that met one ends out of memory whatever
//   the library made of the failure;
// - AddressSanitizer, which maps far more address space than it hands out:
//   the bytes handed out are counted, and the allocation that goes past the
//   limit, or one the sanitizer refuses as too large, ends the process.
#include <cstdint>

namespace morvit::rd::hdf5 {

// Allows this process `bytes` more than it holds now.
void limit_memory(std::uint64_t bytes);

// Called by the allocation functions for each allocation they could not make;
// counts only once the limit is set.
void note_refused_allocation() noexcept;

// Whether an allocation was refused since the limit was set.
bool allocation_refused() noexcept;

}  // namespace morvit::rd::hdf5
