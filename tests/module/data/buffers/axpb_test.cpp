#include "module/data/buffers/axpb.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

// One rounded product, then one rounded sum.
double reference(double a, double v, double b) {
  volatile double product = a * v;
  return product + b;
}

class ApplyAxpb : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(ApplyAxpb, MatchesTheScalarFormBitForBit) {
  const std::uint64_t n = GetParam();
  // Values where a fused multiply-add would round differently.
  const double a = 1.0 / 3.0;
  const double b = -0.1;
  std::vector<double> in;
  for (std::uint64_t i = 0; i < n; ++i) in.push_back(0.7 + 1e-3 * static_cast<double>(i) + std::ldexp(1.0, -40));
  trenka::shared_vector<double> v;
  v.assign(in.size(), in.data());
  morvit::apply_axpb(v, a, b);
  ASSERT_EQ(v.size(), n);
  for (std::uint64_t i = 0; i < n; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v[i]), std::bit_cast<std::uint64_t>(reference(a, in[i], b))) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ApplyAxpb, ::testing::Values(0, 1, 7, 8, 9, 16, 17));

// The sample index not built yet: the vector gets its own, the shared index
// (another copy) stays 0, 1, 2, ...
TEST(ApplyAxpbDeferred, WritesAnIndexOfItsOwn) {
  trenka::shared_vector<double> v = trenka::shared_vector<double>::index(5);
  const trenka::shared_vector<double> other = v;
  morvit::apply_axpb(v, 2.0, 1.0);
  EXPECT_EQ(std::vector<double>(v.begin(), v.end()), (std::vector<double>{1, 3, 5, 7, 9}));
  EXPECT_TRUE(other.deferred());
  EXPECT_EQ(std::vector<double>(other.begin(), other.end()), (std::vector<double>{0, 1, 2, 3, 4}));
}

}  // namespace
