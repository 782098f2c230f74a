#pragma once
// The main thread's task queue: any thread pushes, the main window's frame
// drains once per frame. The drain takes the whole queue out under the lock
// and runs it unlocked, so a task may wait for a lock that a pushing thread
// holds (the interpreter lock) without either side stalling.
#include <chrono>
#include <cstddef>
#include <functional>

namespace selkar::tasks {

using task_t = std::function<void()>;

// Any thread.
void push(const task_t& task);

// Main thread, once per frame: runs the tasks queued so far in push order;
// tasks pushed meanwhile run at the next drain. When a task throws, the ones
// not yet run go back to the front of the queue (in order) and the exception
// leaves; the throwing task is not run again.
void drain();

// As drain, but stops after the task that used up `budget` (measured with
// `now`, the steady clock when empty): the tasks not yet run go back to the
// front of the queue, in order, for the next frame. At least one task runs.
// A script that floods the queue with chart commands thus costs each frame
// about the budget instead of the whole flood.
using now_t = std::function<std::chrono::steady_clock::time_point()>;
void drain(std::chrono::nanoseconds budget, const now_t& now = {});

// Number of queued tasks (any thread).
std::size_t pending();

// Closing the window waits for the tasks queued now and for the tasks those
// push while they run, but not for tasks other threads push later. Marks the
// queued tasks (each task is marked at most once, so calling again only adds
// what came since) and returns how many of them have not run yet. Main
// thread, outside a drain.
std::size_t hold_queued();

// Of the held tasks, how many have not run yet; a task that threw has run.
// Main thread.
std::size_t held();

}  // namespace selkar::tasks
