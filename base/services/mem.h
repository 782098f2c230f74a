#pragma once
// The process-wide memory budget for loaded data. The budget is enforced only by
// `callback_reserve`, which the Python module installs to unload data.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace trenka::mem {

extern std::atomic<std::uint64_t> memory_used;  // bytes accounted to loaded data
extern std::atomic<std::uint64_t> memory_sys;   // total physical memory
extern std::atomic<std::uint64_t> memory_bank;  // the budget
extern std::function<void()> callback_reserve;  // called by every reserve first

inline constexpr std::uint64_t bank_floor = 1'048'576;
inline constexpr double share_floor = 0.05;
inline constexpr double share_ceiling = 1.0;  // the setting is a percentage of the memory

// Sets memory_sys and memory_bank from the machine and the setting general/memory.
void init();
// The budget for a machine of `sys_bytes` and a general/memory text, a share
// from 5 to 100 percent; a text that holds no number counts as the default "80".
std::uint64_t budget_for(std::uint64_t sys_bytes, const char* setting);
// Refuses n bytes that the budget could never hold, even with every loaded
// series unloaded: throws exc::memory_t "<what> needs <n> bytes, more than the
// memory budget of <budget> bytes". Call it before allocating.
void require_within_budget(std::uint64_t n, std::string_view what);
// Accounts n bytes about to be allocated; calls callback_reserve first.
void reserve(std::uint64_t n);
// Accounts n bytes freed; stops at 0 (with a warning) when n is more than accounted.
void release(std::uint64_t n);

}  // namespace trenka::mem
