#pragma once
// The lock for short critical sections: spins up to 1024 times, then sleeps.
// The owning thread may lock it again (every lock needs its unlock).
#include <mutex>

namespace trenka::spinlock {

class spinlock_t {
 public:
  static constexpr int spin_count = 1024;

  spinlock_t() = default;
  spinlock_t(const spinlock_t&) = delete;
  spinlock_t& operator=(const spinlock_t&) = delete;

  void lock();
  void unlock();
  bool try_lock();

 private:
  std::recursive_mutex mutex_;
};

}  // namespace trenka::spinlock
