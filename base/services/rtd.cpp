/*
 * Keeps the real-time flag in one atomic byte; any nonzero value counts as online.
 */
#include "base/services/rtd.h"

#include <atomic>
#include <cstdint>

namespace trenka::rtd {
namespace {
std::atomic<std::uint8_t> online{0};
}  // namespace

bool is_online() { return online.load() != 0; }
void set_online() { online.store(1); }
void set_offline() { online.store(0); }

}  // namespace trenka::rtd
