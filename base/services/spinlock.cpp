/*
 * Tries the recursive mutex up to spin_count times without blocking, then blocks on it.
 */
#include "base/services/spinlock.h"

namespace trenka::spinlock {

void spinlock_t::lock() {
  for (int i = 0; i < spin_count; ++i) {
    if (mutex_.try_lock()) return;
  }
  mutex_.lock();
}

void spinlock_t::unlock() { mutex_.unlock(); }

bool spinlock_t::try_lock() { return mutex_.try_lock(); }

}  // namespace trenka::spinlock
