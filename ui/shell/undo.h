#pragma once
// The global undo stack of charts, pages, the time axis and the block editor.
// A burst of pushes keeps only its first action: a push less than 300 ms after
// the last stored one is dropped. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace selkar::undo {

using action_t = std::function<void()>;
// Steady-clock nanoseconds.
using clock_t = std::function<std::int64_t()>;

inline constexpr std::int64_t burst_ns = 300'000'000;

void push(action_t action, bool force = false);
// Moves the action into a temporary and pushes that.
void push_value(action_t action);
// Runs and removes the newest action; pushes made while it runs are dropped.
void pop();
void clear();
std::size_t size();

// Replaces the clock (tests); an empty clock restores the steady clock. The
// last-stored time becomes the new clock's now.
void set_clock(clock_t clock);

}  // namespace selkar::undo
