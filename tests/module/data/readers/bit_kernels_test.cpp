/*
 * Checks bit_kernel(type). It returns a function that takes the sample, the field's msb and lsb, a
 * gain and a bias, and decodes that bit field under the encoding. Each case gives the exact result
 * expected, or NaN where decoding must fail.
 */
#include "module/data/readers/bit_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace morvit {

namespace {

struct kernel_case_t {
  const char* name;
  std::uint8_t type;
  double value;
  std::uint64_t msb;
  std::uint64_t lsb;
  double gain;
  double bias;
  // NaN cannot be compared with EXPECT_EQ because NaN never equals itself. The test therefore
  // checks it with std::isnan.
  double expected;  // NaN: the result must be NaN
};

class BitKernels : public ::testing::TestWithParam<kernel_case_t> {};

TEST_P(BitKernels, DecodesTheField) {
  const kernel_case_t& c = GetParam();
  // bit_kernel picks the decoder once; the call then decodes a single sample.
  const double got = bit_kernel(c.type)(c.value, c.msb, c.lsb, c.gain, c.bias);
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(got)) << got;
  } else {
    EXPECT_EQ(got, c.expected);
  }
}

constexpr double nan = NAN;

// Worked numbers: bits 7..4 of 0xAB are 0xA = 10, and bits 3..0 are 0xB = 11, so 11*2+1 = 23. 4096
// is bit 12, so msb 200 is held to 63 and bits 63..12 give 1, while lsb 64 gives 0. BCD 0x1F takes
// its nibbles as 1 and 15, so 1*10+15 = 25. In sign-magnitude, 129 has magnitude 1 and its sign
// bit set; the bias is added before the sign is applied, so -(1+2) = -3. A sample of -1 reads as
// the pattern 255, and 10.9 is truncated to 10. NaN, infinity and 1e30 do not fit in 64 bits, so
// they give NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitKernels,
    ::testing::Values(
        kernel_case_t{"unsigned_high_nibble", encoding_none, 0xAB, 7, 4, 1, 0, 10},
        kernel_case_t{"unsigned_low_nibble_scaled", encoding_unsigned, 0xAB, 3, 0, 2, 1, 23},
        kernel_case_t{"unknown_type_is_unsigned", 9, 0xAB, 7, 0, 1, 0, 0xAB},
        kernel_case_t{"unsigned_msb_63_whole_word", encoding_none, 4096, 63, 0, 1, 0, 4096},
        kernel_case_t{"unsigned_msb_past_63", encoding_none, 4096, 200, 12, 1, 0, 1},
        kernel_case_t{"unsigned_lsb_past_63", encoding_none, 4096, 200, 64, 1, 0, 0},
        kernel_case_t{"bcd_1234", encoding_bcd, 0x1234, 15, 0, 1, 0, 1234},
        kernel_case_t{"bcd_digit_above_nine", encoding_bcd, 0x1F, 7, 0, 1, 0, 25},
        kernel_case_t{"sign_magnitude_negative", encoding_sign_magnitude, 129, 7, 0, 1, 0, -1},
        kernel_case_t{"sign_magnitude_bias_before_sign", encoding_sign_magnitude, 129, 7, 0, 1, 2, -3},
        kernel_case_t{"sign_magnitude_positive", encoding_sign_magnitude, 5, 7, 0, 1, 0, 5},
        kernel_case_t{"twos_complement_minus_128", encoding_twos_complement, 0x80, 7, 0, 1, 0, -128},
        kernel_case_t{"twos_complement_minus_one", encoding_twos_complement, 255, 7, 0, 1, 0, -1},
        kernel_case_t{"twos_complement_positive", encoding_twos_complement, 0x7F, 7, 0, 1, 0, 127},
        kernel_case_t{"negative_sample_as_its_bit_pattern", encoding_none, -1, 7, 0, 1, 0, 255},
        kernel_case_t{"fraction_truncated", encoding_none, 10.9, 7, 0, 1, 0, 10},
        kernel_case_t{"nan_sample", encoding_none, nan, 7, 0, 1, 0, nan},
        kernel_case_t{"infinite_sample", encoding_twos_complement, INFINITY, 7, 0, 1, 0, nan},
        kernel_case_t{"sample_past_64_bits", encoding_bcd, 1e30, 7, 0, 1, 0, nan}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit
