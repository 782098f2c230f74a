#pragma once
// Bit fields cut out of raw integer samples: (value, msb, lsb, gain, bias).
// The sample is taken as an unsigned 64-bit word (a negative whole value as its
// two's-complement pattern); NaN, infinities and values outside the 64-bit
// range give NaN. Any msb and lsb are safe: bits past 63 are simply absent.
#include <cstdint>

namespace morvit {

using bit_kernel_t = double (*)(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias);

// Encodings of the unpack table.
inline constexpr std::uint8_t encoding_none = 0;
inline constexpr std::uint8_t encoding_bcd = 1;
inline constexpr std::uint8_t encoding_sign_magnitude = 2;
inline constexpr std::uint8_t encoding_twos_complement = 3;
inline constexpr std::uint8_t encoding_unsigned = 4;

// ((v AND mask(msb+1)) >> lsb) * gain + bias
double bits_unsigned(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias);
// The same field read as sixteen decimal digits (a digit above 9 counts as is).
double bits_bcd(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias);
// ((v AND mask(msb)) >> lsb) * gain + bias, negated when bit msb is set.
double bits_sign_magnitude(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias);
// (((v AND mask(msb)) >> lsb) - ((v AND 2^msb) >> lsb)) * gain + bias
double bits_twos_complement(double value, std::uint64_t msb, std::uint64_t lsb, double gain, double bias);

// The kernel for an encoding: 1 BCD, 2 sign and magnitude, 3 two's complement,
// any other unsigned.
bit_kernel_t bit_kernel(std::uint8_t type);

}  // namespace morvit
