/*
 * Defines the shared redraw budget and caret clock, and the three raises that write them. The two
 * smaller raises only lift the budget; the largest one stores its value outright.
 */
#include "ui/shell/redraw.h"

namespace selkar {

std::atomic<std::int32_t> frames_to_draw{2};
std::atomic<std::int64_t> idle_ms{0};

namespace {

constexpr std::int32_t small_raise = 2;
constexpr std::int32_t input_raise = 20;
constexpr std::int32_t widget_raise = 100;

// Example: with 5 frames left, raise_frames_2 keeps 5 and raise_frames_20 stores 20. The caret
// clock is reset to 0 in both cases.
void raise_at_least(std::int32_t n) {
  if (frames_to_draw.load(std::memory_order_relaxed) < n) frames_to_draw.store(n, std::memory_order_relaxed);
  idle_ms.store(0, std::memory_order_relaxed);
}

}  // namespace

void raise_frames_2() { raise_at_least(small_raise); }
void raise_frames_20() { raise_at_least(input_raise); }
void raise_frames_100() {
  frames_to_draw.store(widget_raise, std::memory_order_relaxed);
  idle_ms.store(0, std::memory_order_relaxed);
}

}  // namespace selkar
