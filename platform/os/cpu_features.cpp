/*
 * Reads feature bits from CPUID leaves 1, 7 (subleaf 0) and 0x80000001, each only when the highest
 * supported basic or extended leaf reaches it; on other architectures every field stays false.
 */
#include "platform/os/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ombrix::os {
namespace {
// True when bit n of value is set, bit 0 being the lowest.
[[maybe_unused]] constexpr bool bit(unsigned value, int n) { return ((value >> n) & 1U) != 0; }
}  // namespace

cpu_features_t cpu_features() {
  cpu_features_t f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  unsigned max_basic = __get_cpuid_max(0, nullptr);
  unsigned max_ext = __get_cpuid_max(0x80000000U, nullptr);
  if (max_basic != 0 && __get_cpuid(1, &a, &b, &c, &d)) {
    f.sse = bit(d, 25);
    f.sse2 = bit(d, 26);
    f.sse3 = bit(c, 0);
    f.ssse3 = bit(c, 9);
    f.sse41 = bit(c, 19);
    f.sse42 = bit(c, 20);
    f.avx = bit(c, 28);
  }
  if (max_basic >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) f.avx2 = bit(b, 5);
  if (max_ext >= 0x80000001U && __get_cpuid(0x80000001U, &a, &b, &c, &d)) f.sse4a = bit(c, 6);
#endif
  return f;
}

}  // namespace ombrix::os
