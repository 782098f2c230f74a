/*
 * Decodes bit fields from samples held as doubles. Each kernel first turns the sample into a
 * 64-bit word with to_word, cuts its bits with mask, bit and shift, then multiplies by gain and
 * adds bias. The helpers test for shift counts of 64 or more before shifting, so no shift is
 * undefined. bit_kernel maps an encoding code to one of the four kernels.
 */
#include "module/data/readers/bit_kernels.h"

#include <cmath>
#include <limits>

namespace morvit {

namespace {

constexpr unsigned word_bits = 64;
constexpr double two_pow_63 = 9223372036854775808.0;
constexpr double two_pow_64 = 18446744073709551616.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The sample as a 64-bit word, truncated toward zero; false when it has none.
bool to_word(double value, std::uint64_t& word) {
  if (!std::isfinite(value)) return false;
  const double t = std::trunc(value);
  // Both bounds are exact doubles; e.g. -1.7 truncates to -1 and becomes the word with all 64 bits
  // set.
  if (t >= two_pow_64 || t < -two_pow_63) return false;
  if (t >= 0) {
    word = static_cast<std::uint64_t>(t);
  } else {
    // Going through int64 gives the two's-complement pattern; converting a negative double
    // straight to uint64 is undefined.
    word = static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
  }
  return true;
}

// The low k bits set (all 64 for k of 64 or more).
std::uint64_t mask(std::uint64_t k) { return k >= word_bits ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1; }

// Bit k alone (none for k past 63).
std::uint64_t bit(std::uint64_t k) { return k >= word_bits ? 0 : std::uint64_t{1} << k; }

std::uint64_t shift(std::uint64_t v, std::uint64_t lsb) { return lsb >= word_bits ? 0 : v >> lsb; }

std::uint64_t field(std::uint64_t v, std::uint64_t msb, std::uint64_t lsb) {
  // An msb of 63 or more keeps all 64 bits, else msb+1 bits; e.g. msb 7, lsb 4 on 0xAB gives 0xA.
  const std::uint64_t width = msb >= word_bits ? word_bits : msb + 1;
  return shift(v & mask(width), lsb);
}

}  // namespace

double bits_unsigned(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias) {
  std::uint64_t v;
  if (!to_word(value, v)) return nan;
  return static_cast<double>(field(v, msb, lsb)) * gain + bias;
}

double bits_bcd(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias) {
  std::uint64_t v;
  if (!to_word(value, v)) return nan;
  std::uint64_t u = field(v, msb, lsb);
  double sum = 0.0;
  double weight = 1.0;
  constexpr unsigned digits = 16;
  constexpr unsigned digit_bits = 4;
  constexpr std::uint64_t digit_mask = 0xF;
  // Takes one nibble per decimal place: field 0x1234 gives 4 + 3*10 + 2*100 + 1*1000 = 1234.
  for (unsigned k = 0; k < digits; ++k) {
    sum += static_cast<double>(u & digit_mask) * weight;
    u >>= digit_bits;
    weight *= 10.0;
  }
  return sum * gain + bias;
}

double bits_sign_magnitude(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias) {
  std::uint64_t v;
  if (!to_word(value, v)) return nan;
  // mask(msb) leaves out bit msb, the sign; e.g. msb 7 on 0x85 gives magnitude 5. The sign negates
  // the scaled value, bias included.
  const double magnitude = static_cast<double>(shift(v & mask(msb), lsb)) * gain + bias;
  return (v & bit(msb)) ? -magnitude : magnitude;
}

double bits_twos_complement(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias) {
  std::uint64_t v;
  if (!to_word(value, v)) return nan;
  // The sign bit counts negatively: msb 7, lsb 0, v 0xFF gives 127 - 128, which wraps as unsigned
  // and casts back to -1.
  const std::int64_t s = static_cast<std::int64_t>(shift(v & mask(msb), lsb) - shift(v & bit(msb), lsb));
  return static_cast<double>(s) * gain + bias;
}

bit_kernel_t bit_kernel(std::uint8_t type) {
  switch (type) {
    case encoding_bcd:
      return bits_bcd;
    case encoding_sign_magnitude:
      return bits_sign_magnitude;
    case encoding_twos_complement:
      return bits_twos_complement;
    // encoding_none, encoding_unsigned and any unknown code all fall here.
    default:
      return bits_unsigned;
  }
}

}  // namespace morvit
