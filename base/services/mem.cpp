/*
 * Derives a byte budget from the machine's physical memory and the general/memory percentage, and
 * keeps atomic counters of the bytes accounted to loaded data. init fills memory_sys and
 * memory_bank. require_within_budget rejects a request larger than the whole budget, computing the
 * budget on the spot while init has not run. reserve and release move memory_used, and reserve
 * runs callback_reserve before each addition.
 */
#include "base/services/mem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/services/config.h"
#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/var.h"
#include "platform/os/memory_info.h"

namespace trenka::mem {

std::atomic<std::uint64_t> memory_used{0};
std::atomic<std::uint64_t> memory_sys{0};
std::atomic<std::uint64_t> memory_bank{0};
std::function<void()> callback_reserve;

namespace {

constexpr double default_percent = 80.0;
constexpr double percent = 0.01;

// strtod takes the leading number, so "50%" gives 0.5 and "abc" the default 0.8. The percentage is
// then clamped, so "2" gives 0.05 and "150" gives 1.0; infinite or NaN texts count as the default.
double share_from_setting(const char* setting) {
  double value = default_percent;
  if (setting != nullptr) {
    char* end = nullptr;
    double parsed = std::strtod(setting, &end);
    if (end != setting && std::isfinite(parsed)) value = parsed;
  }
  return std::clamp(value * percent, share_floor, share_ceiling);
}

}  // namespace

std::uint64_t budget_for(std::uint64_t sys_bytes, const char* setting) {
  double bytes = static_cast<double>(sys_bytes) * share_from_setting(setting);
  // Casting a double of 2^64 or more to uint64 is undefined, hence the saturation. Example:
  // 17179869184 bytes at the default share gives 13743895347, with the fraction truncated.
  constexpr double u64_limit = 18446744073709551616.0;  // 2^64
  std::uint64_t bank = bytes >= u64_limit ? std::numeric_limits<std::uint64_t>::max()
                                          : static_cast<std::uint64_t>(bytes);
  // A machine size of 0 still yields 1048576 bytes.
  return std::max(bank, bank_floor);
}

void init() {
  memory_sys = ombrix::os::total_physical_memory();
  std::string setting;
  try {
    var_t v = config::get("general", "memory");
    if (v.kind == var_t::k_text && v.value.text != nullptr) setting = v.value.text;
  } catch (const std::exception&) {
  }
  memory_bank = budget_for(memory_sys.load(), setting.empty() ? nullptr : setting.c_str());
  log::write_format(log::debug, "bytes memory bank: {:d}", memory_bank.load());
  log::write_format(log::debug, "bytes memory sys: {:d}", memory_sys.load());
}

void require_within_budget(std::uint64_t n, std::string_view what) {
  std::uint64_t bank = memory_bank.load();
  // Before init has set the budget, the default share of the machine's memory.
  if (bank == 0) bank = budget_for(ombrix::os::total_physical_memory(), nullptr);
  if (n <= bank) return;
  throw exc::memory_t(format("{:s} needs {:d} bytes, more than the memory budget of {:d} bytes", what, n, bank));
}

void reserve(std::uint64_t n) {
  log::write_format(log::debug, "bytes used currently: {:d}", memory_used.load());
  log::write_format(log::debug, "bytes to be reserved: {:d}", n);
  // The callback runs before n is added, so it sees the total without this request.
  if (callback_reserve) callback_reserve();
  memory_used += n;
}

void release(std::uint64_t n) {
  std::uint64_t used = memory_used.load();
  log::write_format(log::debug, "bytes used currently: {:d}", used);
  log::write_format(log::debug, "bytes to be released: {:d}", n);
  // More than is accounted would wrap the counter and make every later reserve
  // unload everything; stop at 0 instead.
  while (!memory_used.compare_exchange_weak(used, used >= n ? used - n : 0)) {
  }
  if (n > used) {
    log::write_format(log::warn, "bytes to be released ({:d}) exceed bytes used ({:d})", n, used);
  }
}

}  // namespace trenka::mem
