#pragma once
// Thread identity on Linux.
// set_current_thread_name: the kernel keeps at most 15 bytes; longer names are
//   cut there (at a character boundary). Failures are ignored.
// current_thread_id: the kernel's thread id (gettid).
#include <cstdint>
#include <string_view>

namespace ombrix::os {

inline constexpr std::size_t thread_name_max = 15;

void set_current_thread_name(std::string_view name);
std::uint32_t current_thread_id();

}  // namespace ombrix::os
