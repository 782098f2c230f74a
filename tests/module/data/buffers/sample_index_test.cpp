#include "module/data/buffers/sample_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "base/services/mem.h"
#include "module/data/buffers/source_buffers.h"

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

// Deferred indexes of the data layer resolve to the shared buffer of their
// length, from any thread: separate copies (a series' x, its array, a chart's
// copy) then hold one buffer, and writes through one reach the others.
TEST(DeferredIndex, CopiesBuiltOnSeveralThreadsHoldTheOneSharedBuffer) {
  constexpr std::uint64_t n = 700'001;
  const std::uint64_t used = trenka::mem::memory_used.load();
  {
    std::vector<trenka::shared_vector<double>> copies(4, trenka::shared_vector<double>::index(n));
    EXPECT_EQ(trenka::mem::memory_used.load(), used);
    std::vector<std::thread> threads;
    for (auto& copy : copies) threads.emplace_back([&copy] { (void)copy.data(); });
    for (auto& t : threads) t.join();
    for (const auto& copy : copies) EXPECT_TRUE(copy.same_buffer(copies.front()));
    EXPECT_TRUE(is_source(copies.front()));
    EXPECT_TRUE(rd::is_shared_index(copies.front()));
    EXPECT_EQ(copies.back()[n - 1], static_cast<double>(n - 1));
    EXPECT_EQ(trenka::mem::memory_used.load(), used + n * sizeof(double));
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), used);
}

TEST(DeferredIndex, ABufferNoLongerASourceIsNotHandedOutAgain) {
  constexpr std::uint64_t n = 11;
  trenka::shared_vector<double> first = trenka::shared_vector<double>::index(n);
  (void)first.data();
  forget_source(first);
  first[3] = 7.0;
  const trenka::shared_vector<double> later = trenka::shared_vector<double>::index(n);
  EXPECT_FALSE(later.same_buffer(first));
  EXPECT_EQ(later[3], 3.0);
  EXPECT_FALSE(rd::same_samples(later, first));
}

TEST(DeferredIndex, SameSamplesPairsAnIndexWithTheBufferItResolvesTo) {
  constexpr std::uint64_t n = 9;
  const auto deferred = trenka::shared_vector<double>::index(n);
  EXPECT_TRUE(rd::same_samples(deferred, trenka::shared_vector<double>::index(n)));
  const trenka::shared_vector<double> built = rd::shared_index(n);
  EXPECT_TRUE(rd::same_samples(deferred, built));
  EXPECT_TRUE(rd::same_samples(built, deferred));
  EXPECT_FALSE(rd::same_samples(deferred, trenka::shared_vector<double>::own_index(n)));
  EXPECT_FALSE(rd::same_samples(trenka::shared_vector<double>::index(n - 1), built));
}

}  // namespace

}  // namespace morvit::test
