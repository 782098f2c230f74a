#include "module/data/sample_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/services/mem.h"
#include "module/data/source_buffers.h"

namespace morvit::test {

namespace {

// Counts around the size from which several threads write the index, and odd
// counts that do not split evenly between them.
class SampleIndex : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SampleIndex, EveryPositionHoldsItsIndex) {
  const std::uint64_t n = GetParam();
  rd::sample_block_t block = rd::index_samples_t(n).get();
  ASSERT_TRUE(block);
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < n; ++i) wrong += block.get()[i] != static_cast<double>(i) ? 1 : 0;
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, SampleIndex,
                         ::testing::Values(0u, 1u, 4095u, (1u << 18) - 1, 1u << 18, (1u << 18) + 1, 1'000'003u));

// A load that fails after starting the index drops it unread: the helpers
// stop and are joined.
TEST(SampleIndexDropped, EndsWithoutGet) {
  for (int k = 0; k < 8; ++k) rd::index_samples_t unread(3'000'001);
  SUCCEED();
}

TEST(SampleIndexHandOver, TakesOverAnEmptyRequestAndAppendsToAFullOne) {
  const std::uint64_t used = trenka::mem::memory_used.load();
  {
    rd::rto_t request;
    rd::sample_block_t y = rd::allocate_samples(3);
    for (int i = 0; i < 3; ++i) y.get()[i] = 10.0 + i;
    rd::hand_over(request, 3, std::move(y));
    // x is the index, not stored: only y is accounted.
    EXPECT_TRUE(request.x.deferred());
    EXPECT_EQ(request.x.size(), 3u);
    EXPECT_EQ(trenka::mem::memory_used.load(), used + 3 * sizeof(double));

    rd::sample_block_t more = rd::allocate_samples(2);
    more.get()[0] = 20.0;
    more.get()[1] = 21.0;
    rd::hand_over(request, 2, std::move(more));
    EXPECT_FALSE(request.x.deferred());
    EXPECT_EQ(std::vector<double>(request.x.begin(), request.x.end()), (std::vector<double>{0, 1, 2, 0, 1}));
    EXPECT_EQ(std::vector<double>(request.y.begin(), request.y.end()), (std::vector<double>{10, 11, 12, 20, 21}));
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), used);
}

// One index per length while some holder keeps it; never written in place.
TEST(SharedIndex, OneBufferPerLengthWhileHeld) {
  constexpr std::uint64_t n = 300'001;
  trenka::shared_vector<double> first = rd::shared_index_t(n).get();
  ASSERT_EQ(first.size(), n);
  EXPECT_TRUE(is_source(first));
  const trenka::shared_vector<double> again = rd::shared_index_t(n).get();
  EXPECT_TRUE(again.same_buffer(first));
  const trenka::shared_vector<double> other = rd::shared_index_t(n - 1).get();
  EXPECT_FALSE(other.same_buffer(first));
  EXPECT_EQ(other.size(), n - 1);
  EXPECT_EQ(other[n - 2], static_cast<double>(n - 2));

  const double* gone = first.data();
  first.reset();
  // Still held by `again`: the same buffer.
  EXPECT_EQ(rd::shared_index_t(n).get().data(), gone);
}

TEST(SharedIndex, BuiltAnewOnceNoHolderKeepsIt) {
  constexpr std::uint64_t n = 5;
  const std::uint64_t used = trenka::mem::memory_used.load();
  { const trenka::shared_vector<double> held = rd::shared_index_t(n).get(); }
  EXPECT_EQ(trenka::mem::memory_used.load(), used);
  const trenka::shared_vector<double> fresh = rd::shared_index_t(n).get();
  EXPECT_EQ(std::vector<double>(fresh.begin(), fresh.end()), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(is_source(fresh));
}

}  // namespace

}  // namespace morvit::test
