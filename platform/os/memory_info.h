#pragma once
// Total physical memory of the machine in bytes (sysinfo); 0 when unknown.
// Leaves out: container memory limits.
#include <cstdint>

namespace ombrix::os {

std::uint64_t total_physical_memory();

}  // namespace ombrix::os
