/*
 * Turns raw 32-bit Mersenne Twister draws into uniform doubles, bounded integers and normal values
 * with fixed arithmetic, so the results never depend on a library's distribution classes.
 */
#include "module/api/random.h"

#include <cmath>

namespace morvit::fn::rnd {

namespace {
constexpr double two_pow_21 = 2097152.0;
constexpr double two_pow_minus_53 = 1.0 / 9007199254740992.0;
constexpr std::uint64_t full_range = std::uint64_t{1} << 32;
}  // namespace

double uniform(engine_t& e) {
  const std::uint32_t d1 = e();
  const std::uint32_t d2 = e();
  // d1 >> 11 keeps 21 bits and d2 adds 32 above them, 53 in all, scaled by 2^-53: two all-ones
  // draws give (2^53 - 1) / 2^53, just below 1.
  return (static_cast<double>(d2) * two_pow_21 + static_cast<double>(d1 >> 11)) * two_pow_minus_53;
}

std::int64_t bounded(engine_t& e, std::int32_t lo, std::int32_t hi) {
  // Widened to 64 bits so that the full int32 span fits: lo INT32_MIN with hi INT32_MAX gives
  // 2^32, which no 32-bit multiplier holds, so a raw draw is added instead.
  const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  if (range == full_range) return static_cast<std::int64_t>(lo) + e();
  const auto r32 = static_cast<std::uint32_t>(range);
  std::uint64_t m = static_cast<std::uint64_t>(e()) * r32;
  auto low = static_cast<std::uint32_t>(m);
  if (low < r32) {
    // threshold is 2^32 mod range: for range 3 it is 1, so a low word of 0 is drawn again and the
    // high words 0, 1 and 2 come out equally often.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-r32) % r32;
    while (low < threshold) {
      m = static_cast<std::uint64_t>(e()) * r32;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(m >> 32);
}

double Normal::operator()(engine_t& e) {
  if (has_saved_) {
    has_saved_ = false;
    return saved_;
  }
  double x = 0.0;
  double y = 0.0;
  double r2 = 0.0;
  do {
    x = 2.0 * uniform(e) - 1.0;
    y = 2.0 * uniform(e) - 1.0;
    r2 = x * x + y * y;
  } while (r2 > 1.0 || r2 == 0.0);
  // The loop keeps r2 in (0, 1], so the log is finite and the square root is real.
  const double mult = std::sqrt(-2.0 * std::log(r2) / r2);
  saved_ = y * mult;
  has_saved_ = true;
  return x * mult;
}

}  // namespace morvit::fn::rnd
