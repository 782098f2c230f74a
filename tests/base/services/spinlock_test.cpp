/*
 * Checks that trenka::spinlock::spinlock_t can be re-locked by its owning thread, which needs one
 * unlock per lock, and that it keeps every other thread out meanwhile.
 */
#include "base/services/spinlock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(SpinlockTest, SameThreadMayLockAgain) {
  trenka::spinlock::spinlock_t lock;
  lock.lock();
  lock.lock();
  bool other_got_it = true;
  // While it is held twice, another thread's try_lock must fail, and it succeeds only after both
  // unlocks.
  std::thread([&] { other_got_it = lock.try_lock(); }).join();
  EXPECT_FALSE(other_got_it);
  lock.unlock();
  lock.unlock();
  std::thread([&] {
    other_got_it = lock.try_lock();
    if (other_got_it) lock.unlock();
  }).join();
  EXPECT_TRUE(other_got_it);
}

TEST(SpinlockTest, ExcludesOtherThreads) {
  trenka::spinlock::spinlock_t lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        lock.lock();
        long v = counter;
        // Yielding between the read and the write widens the window, so a lock that failed to
        // exclude would lose increments from the 4 * 5000 = 20000.
        std::this_thread::yield();
        counter = v + 1;
        lock.unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
}

}  // namespace
