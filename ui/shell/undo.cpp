/*
 * Keeps one process-wide stack of undo closures with a burst filter: a push that is not forced is
 * stored only if at least burst_ns has passed since the last stored push, measured with a
 * replaceable clock. pop runs the newest closure with a flag raised, so pushes made by the undo
 * itself are dropped. The stack is a function-local static, built on first use.
 */
#include "ui/shell/undo.h"

#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

#include "ui/shell/trace.h"

namespace selkar::undo {

namespace {

std::int64_t steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct stack_t {
  std::vector<action_t> actions;
  // Non-zero only while pop runs an action; push checks it first.
  std::atomic<std::uint8_t> undoing{0};
  clock_t clock = steady_now;
  // Set when the stack is built, so the burst window is first measured from that moment.
  std::int64_t last_ns = steady_now();
};

stack_t& stack() {
  static stack_t s;
  return s;
}

}  // namespace

void push(action_t action, bool force) {
  stack_t& s = stack();
  if (s.undoing.load() != 0) return;
  // Last stored at 1.0 s, now 1.2 s: 200 ms is under 300 ms and the push is dropped; at 1.3 s it
  // is stored.
  if (!force && s.clock() - s.last_ns < burst_ns) return;
  s.actions.push_back(std::move(action));
  // Only stored pushes move the mark, so a steady stream of pushes stays dropped until a 300 ms
  // pause.
  s.last_ns = s.clock();
}

void push_value(action_t action) {
  action_t taken = std::move(action);
  push(std::move(taken), false);
}

void pop() {
  trace_t trace("pop");
  stack_t& s = stack();
  if (s.actions.empty()) return;
  // reset_t clears the flag on every way out, including an exception thrown by the action.
  s.undoing.exchange(1);
  struct reset_t {
    stack_t& s;
    ~reset_t() { s.undoing.exchange(0); }
  } reset{s};
  // Taken off first: the action may clear the stack.
  action_t action = std::move(s.actions.back());
  s.actions.pop_back();
  action();
}

void clear() { stack().actions.clear(); }

std::size_t size() { return stack().actions.size(); }

void set_clock(clock_t clock) {
  stack_t& s = stack();
  // An empty function falls back to the steady clock; the mark is then reset to the new clock's
  // now.
  s.clock = clock ? std::move(clock) : clock_t(steady_now);
  s.last_ns = s.clock();
}

}  // namespace selkar::undo
