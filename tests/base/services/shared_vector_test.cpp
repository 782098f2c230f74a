/*
 * Exercises trenka::shared_vector<double>, a reference-counted buffer whose copies share storage,
 * together with the byte accounting kept in trenka::mem::memory_used. The first group covers
 * reserve, resize, assign, take_written and push_back, as well as adopting outside memory through
 * assign_move and assign_array. It also checks failure paths that must leave both the vector and
 * the budget untouched. The second group covers deferred indexes from index(n), which stand for 0
 * to n-1 and store nothing until an operation needs the elements, and the process-wide builder
 * installed by set_index_builder. Most tests snapshot memory_used and expect it back at that value
 * once their scope ends.
 */
#include "base/services/shared_vector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/services/mem.h"

namespace {

using vector_t = trenka::shared_vector<double>;

// Copies the elements through begin and end so a result compares directly with a std::vector.
std::vector<double> values(const vector_t& v) { return {v.begin(), v.end()}; }

// Reserving before pushing fixes the capacity at the value given, which tests rely on, for example
// capacity 8 holding 3 elements.
vector_t filled(std::uint64_t capacity, std::vector<double> items) {
  vector_t v;
  v.reserve(capacity);
  for (double d : items) v.push_back(d);
  return v;
}

TEST(SharedVector, DefaultHasNoBuffer) {
  vector_t v;
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(v.use_count(), 0);
}

// Growing within capacity does not keep the old elements: all five are zero, not 1, 2, 3, 0, 0,
// and the capacity stays 8.
TEST(SharedVector, GrowingResizeZeroesTheWholeCapacity) {
  vector_t v = filled(8, {1, 2, 3});
  v.resize(5);
  EXPECT_EQ(v.capacity(), 8u);
  EXPECT_EQ(values(v), (std::vector<double>{0, 0, 0, 0, 0}));
}

// take_written sets the size to what was written straight into data(), clamped to the capacity, so
// 9 on a capacity of 4 gives 4. The shrink to 1 after copying leaves the copy's size at 4.
TEST(SharedVector, TakeWrittenKeepsWhatWasWrittenUpToTheCapacity) {
  vector_t v;
  v.reserve(4);
  for (int i = 0; i < 4; ++i) v.data()[i] = 10.0 + i;
  v.take_written(3);
  EXPECT_EQ(values(v), (std::vector<double>{10, 11, 12}));
  v.take_written(9);
  EXPECT_EQ(values(v), (std::vector<double>{10, 11, 12, 13}));
  vector_t shared = v;
  v.take_written(1);
  EXPECT_EQ(shared.size(), 4u);
  EXPECT_EQ(values(v), (std::vector<double>{10}));
}

TEST(SharedVector, ShrinkingResizeKeepsTheElements) {
  vector_t v = filled(8, {1, 2, 3});
  v.resize(2);
  EXPECT_EQ(values(v), (std::vector<double>{1, 2}));
}

// Four values fit in capacity 10, so they are written into the buffer both holders share, and
// other sees the 4.0 at index 3.
TEST(SharedVector, AssignInPlaceIsSeenByEveryHolder) {
  vector_t v = filled(10, {9, 9});
  vector_t other = v;
  EXPECT_EQ(v.use_count(), 2);
  const double four[] = {1, 2, 3, 4};
  v.assign(4, four);
  EXPECT_EQ(v.data(), other.data());
  EXPECT_EQ(other[3], 4.0);
  EXPECT_EQ(values(v), (std::vector<double>{1, 2, 3, 4}));
}

// Three values exceed capacity 2, so v moves to a new buffer while other keeps the old one and its
// 5 and 6.
TEST(SharedVector, AssignPastCapacityLeavesOtherHoldersAlone) {
  vector_t v = filled(2, {5, 6});
  vector_t other = v;
  const double three[] = {1, 2, 3};
  v.assign(3, three);
  EXPECT_NE(v.data(), other.data());
  EXPECT_EQ(values(other), (std::vector<double>{5, 6}));
  EXPECT_EQ(values(v), (std::vector<double>{1, 2, 3}));
}

// Reserving past the capacity takes a new buffer and drops the elements; a smaller request leaves
// everything as is.
TEST(SharedVector, ReserveOfANewBufferEmptiesTheVector) {
  vector_t v = filled(2, {5, 6});
  v.reserve(100);
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.capacity(), 100u);
  v.reserve(50);  // fits: nothing happens
  EXPECT_EQ(v.capacity(), 100u);
}

TEST(SharedVector, PushBackGrowsAndKeepsTheElements) {
  vector_t v;
  std::vector<double> expected;
  for (int i = 0; i < 100; ++i) {
    v.push_back(i);
    expected.push_back(i);
  }
  EXPECT_EQ(values(v), expected);
}

// 1000 doubles account 8000 bytes at reserve. Resetting one holder keeps them accounted while the
// copy still holds the buffer.
TEST(SharedVector, BuffersAreAccountedUntilTheLastHolderGoes) {
  const std::uint64_t before = trenka::mem::memory_used.load();
  {
    vector_t v;
    v.reserve(1000);
    EXPECT_EQ(trenka::mem::memory_used.load(), before + 8000);
    vector_t copy = v;
    v.reset();
    EXPECT_EQ(trenka::mem::memory_used.load(), before + 8000);
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
}

// v takes over the malloc block, and the test never frees it itself. Its 3 * 8 = 24 bytes count
// until v goes.
TEST(SharedVector, AssignMoveAdoptsAHeapBlock) {
  const std::uint64_t before = trenka::mem::memory_used.load();
  {
    auto* block = static_cast<double*>(std::malloc(3 * sizeof(double)));
    block[0] = 1;
    block[1] = 2;
    block[2] = 3;
    vector_t v;
    v.assign_move(3, block);
    EXPECT_EQ(v.data(), block);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.capacity(), 3u);
    EXPECT_EQ(trenka::mem::memory_used.load(), before + 24);
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
}

// ~0 elements and 2^60 elements (2^63 bytes) cannot be had; both must throw with nothing accounted
// and the vector left empty.
TEST(SharedVector, AnImpossibleSizeThrowsAndAccountsNothing) {
  const std::uint64_t before = trenka::mem::memory_used.load();
  vector_t v;
  EXPECT_THROW(v.reserve(~std::uint64_t{0}), std::bad_alloc);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer aborts on such a request instead of failing it
  EXPECT_THROW(v.reserve(std::uint64_t{1} << 60), std::bad_alloc);
#endif
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
  EXPECT_EQ(v.size(), 0u);
}

// The moved-from vector has no buffer, and w holds the only reference.
TEST(SharedVector, MovingLeavesTheSourceEmpty) {
  vector_t v = filled(4, {1, 2});
  vector_t w = std::move(v);
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(w.use_count(), 1);
  EXPECT_EQ(values(w), (std::vector<double>{1, 2}));
}

struct ArrayCase {
  const char* name;
  std::uint64_t count;
  std::vector<double> items;
};

class SharedVectorArray : public ::testing::TestWithParam<ArrayCase> {};

// Adopting the array releases the old buffer of 4 (32 bytes), so only count * 8 bytes stay
// accounted, 40 for "several". The copy keeps that amount counted after v is gone, as its sole
// holder.
TEST_P(SharedVectorArray, AdoptsANewArrayAccountedUntilTheLastHolderGoes) {
  const auto& c = GetParam();
  const std::uint64_t before = trenka::mem::memory_used.load();
  {
    vector_t copy;
    {
      // count 0 gives an empty array, for which 0 bytes are expected.
      auto block = std::make_unique<double[]>(c.count);
      for (std::uint64_t i = 0; i < c.items.size(); ++i) block[i] = c.items[i];
      const double* raw = block.get();
      vector_t v = filled(4, {7, 8});
      v.assign_array(c.count, std::move(block));
      EXPECT_EQ(v.data(), raw);
      EXPECT_EQ(v.size(), c.count);
      EXPECT_EQ(v.capacity(), c.count);
      // The old buffer of 4 is given back.
      EXPECT_EQ(trenka::mem::memory_used.load(), before + c.count * sizeof(double));
      copy = v;
    }
    EXPECT_EQ(copy.use_count(), 1);
    EXPECT_EQ(values(copy), c.items);
    EXPECT_EQ(trenka::mem::memory_used.load(), before + c.count * sizeof(double));
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedVectorArray,
                         ::testing::Values(ArrayCase{"empty", 0, {}}, ArrayCase{"one", 1, {2.5}},
                                           ArrayCase{"several", 5, {1, -2, 3, 0.5, 1e300}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null array throws bad_alloc and the vector keeps its elements.
TEST(SharedVector, AssignArrayOfANullArrayThrowsAndKeepsTheVector) {
  vector_t v = filled(4, {1, 2});
  EXPECT_THROW(v.assign_array(3, nullptr), std::bad_alloc);
  EXPECT_EQ(values(v), (std::vector<double>{1, 2}));
}

// Throwing from callback_reserve stands for a full budget. The hook is cleared before the later
// checks so it cannot affect them.
TEST(SharedVector, AssignArrayRefusedByTheBudgetFreesTheArrayAndKeepsTheVector) {
  const std::uint64_t before = trenka::mem::memory_used.load();
  {
    vector_t v = filled(4, {1, 2});
    trenka::mem::callback_reserve = [] { throw std::bad_alloc(); };
    EXPECT_THROW(v.assign_array(3, std::make_unique<double[]>(3)), std::bad_alloc);
    trenka::mem::callback_reserve = nullptr;
    EXPECT_EQ(values(v), (std::vector<double>{1, 2}));
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
}

}  // namespace

namespace {

// The elements index(n) stands for: 0, 1, ..., n-1.
std::vector<double> index_values(std::uint64_t n) {
  std::vector<double> v(n);
  for (std::uint64_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
  return v;
}

// Operations on a deferred index of 5 and what each leaves: the elements,
// whether the index is still not stored, and the bytes it then holds.
struct DeferredCase {
  const char* name;
  // op is applied to index(5); bytes is the growth of memory_used after op has run.
  void (*op)(vector_t&);
  std::vector<double> elements;
  bool still_deferred;
  std::uint64_t bytes;
};

class SharedVectorDeferred : public ::testing::TestWithParam<DeferredCase> {};

// The deferred flag and the byte count are checked before values() walks the elements.
TEST_P(SharedVectorDeferred, BehavesAsTheIndexItStandsFor) {
  const DeferredCase& c = GetParam();
  const std::uint64_t before = trenka::mem::memory_used.load();
  {
    vector_t v = vector_t::index(5);
    c.op(v);
    EXPECT_EQ(v.deferred(), c.still_deferred);
    EXPECT_EQ(trenka::mem::memory_used.load() - before, c.bytes);
    EXPECT_EQ(values(v), c.elements);
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
}

// Reading one element or back() stores the whole index (5 * 8 = 40 bytes), while a copy or a
// shrink leaves it deferred. push_back stores it and grows to 16 slots (128 bytes), and growing by
// resize yields zeros as for any vector. reserve and take_written leave it empty. After swap, v
// holds other's 16-byte buffer and other holds the deferred index.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedVectorDeferred,
    ::testing::Values(
        DeferredCase{"nothing", [](vector_t&) {}, {0, 1, 2, 3, 4}, true, 0},
        DeferredCase{"size_and_copy",
                     [](vector_t& v) {
                       const vector_t copy = v;
                       EXPECT_EQ(copy.size(), 5u);
                       EXPECT_FALSE(copy.empty());
                       EXPECT_EQ(copy.use_count(), 0);
                       EXPECT_TRUE(copy.same_buffer(v));
                     },
                     {0, 1, 2, 3, 4},
                     true,
                     0},
        DeferredCase{"read", [](vector_t& v) { EXPECT_EQ(v[3], 3.0); }, {0, 1, 2, 3, 4}, false, 40},
        DeferredCase{"back", [](vector_t& v) { EXPECT_EQ(v.back(), 4.0); }, {0, 1, 2, 3, 4}, false, 40},
        DeferredCase{"push_back", [](vector_t& v) { v.push_back(9); }, {0, 1, 2, 3, 4, 9}, false, 16 * sizeof(double)},
        DeferredCase{"shrink", [](vector_t& v) { v.resize(3); }, {0, 1, 2}, true, 0},
        DeferredCase{"grow", [](vector_t& v) { v.resize(6); }, {0, 0, 0, 0, 0, 0}, false, 48},
        DeferredCase{"assign",
                     [](vector_t& v) {
                       const double two[] = {7, 8};
                       v.assign(2, two);
                     },
                     {7, 8},
                     false,
                     16},
        DeferredCase{"reserve", [](vector_t& v) { v.reserve(4); }, {}, false, 32},
        DeferredCase{"take_written", [](vector_t& v) { v.take_written(3); }, {}, false, 0},
        DeferredCase{"reset", [](vector_t& v) { v.reset(); }, {}, false, 0},
        DeferredCase{"swap",
                     [](vector_t& v) {
                       vector_t other = filled(2, {5, 6});
                       v.swap(other);
                       EXPECT_TRUE(other.deferred());
                     },
                     {5, 6},
                     false,
                     16}),
    [](const ::testing::TestParamInfo<DeferredCase>& info) { return std::string(info.param.name); });

// same_buffer is true only for two deferred indexes of one length. own_index(4) is stored, not
// deferred, and two default vectors never match. index(0) is neither deferred nor non-empty.
TEST(SharedVectorDeferredIndex, SameBufferOnlyForAnIndexOfTheSameLength) {
  const vector_t a = vector_t::index(4);
  EXPECT_TRUE(a.same_buffer(vector_t::index(4)));
  EXPECT_FALSE(a.same_buffer(vector_t::index(5)));
  EXPECT_FALSE(a.same_buffer(vector_t::own_index(4)));
  EXPECT_FALSE(a.same_buffer(vector_t()));
  EXPECT_FALSE(vector_t().same_buffer(vector_t()));
  EXPECT_TRUE(vector_t::index(0).empty());
  EXPECT_FALSE(vector_t::index(0).deferred());
}

// A weak name taken from a deferred index never expires, names only an index of the same length,
// and locks to a still-deferred vector. Taken from an empty vector, it is expired at once.
TEST(SharedVectorDeferredIndex, AWeakNameNeverExpiresAndLocksToTheIndex) {
  const trenka::weak_shared_vector<double> weak{vector_t::index(3)};
  EXPECT_FALSE(weak.expired());
  EXPECT_TRUE(weak.names(vector_t::index(3)));
  EXPECT_FALSE(weak.names(vector_t::index(2)));
  const vector_t locked = weak.lock();
  EXPECT_TRUE(locked.deferred());
  EXPECT_EQ(values(locked), (std::vector<double>{0, 1, 2}));
  EXPECT_TRUE(trenka::weak_shared_vector<double>{vector_t()}.expired());
}

// Readers on several threads at once build the one vector once: every thread
// sees the same elements and one buffer is accounted.
TEST(SharedVectorDeferredIndex, ThreadsAskingAtOnceBuildItOnce) {
  // Four threads read data() and the last element of 200003 values at once. Each must see the one
  // stored pointer, and exactly n * 8 bytes must be accounted.
  constexpr std::uint64_t n = 200'003;
  const std::uint64_t before = trenka::mem::memory_used.load();
  {
    const vector_t v = vector_t::index(n);
    std::vector<const double*> seen(4, nullptr);
    std::vector<double> last(4, 0.0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        seen[t] = v.data();
        last[t] = v[n - 1];
      });
    }
    for (auto& t : threads) t.join();
    for (std::size_t t = 0; t < seen.size(); ++t) {
      EXPECT_EQ(seen[t], v.stored());
      EXPECT_EQ(last[t], static_cast<double>(n - 1));
    }
    EXPECT_EQ(values(v), index_values(n));
    EXPECT_EQ(trenka::mem::memory_used.load(), before + n * sizeof(double));
  }
  EXPECT_EQ(trenka::mem::memory_used.load(), before);
}

// Without a builder each copy writes an index of its own; with one, every
// copy resolves to what the builder gives.
TEST(SharedVectorDeferredIndex, CopiesResolveThroughTheBuilder) {
  // Static, so the captureless builder lambda can refer to it.
  static vector_t given;
  given = vector_t::own_index(6);
  // The builder returns given for length 6 and a fresh stored index for any other length, as
  // index(2) shows.
  trenka::set_index_builder([](std::uint64_t n) { return n == 6 ? given : vector_t::own_index(n); });
  const vector_t a = vector_t::index(6);
  const vector_t b = a;
  EXPECT_EQ(a.data(), given.data());
  EXPECT_EQ(b.data(), given.data());
  EXPECT_EQ(values(vector_t::index(2)), (std::vector<double>{0, 1}));
  // Clearing the builder and given restores the default for later tests; from then on c and d each
  // store their own copy.
  trenka::set_index_builder(nullptr);
  given.reset();
  const vector_t c = vector_t::index(6);
  const vector_t d = c;
  EXPECT_NE(c.data(), d.data());
  EXPECT_EQ(values(c), values(d));
}

}  // namespace
