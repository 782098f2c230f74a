#pragma once
// Total physical memory of the machine in bytes (sysinfo); 0 when unknown.
// The room the process's own limits leave: the address-space and data limits
// (setrlimit) less what the process maps now.
// Leaves out: container memory limits.
#include <cstdint>

namespace ombrix::os {

std::uint64_t total_physical_memory();

// Bytes the process may still map under its address-space and data-segment
// limits; UINT64_MAX when neither is set.
std::uint64_t address_space_room();

}  // namespace ombrix::os
