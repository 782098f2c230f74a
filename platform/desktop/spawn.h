#pragma once
// Starts a desktop helper program (notifications, opening files and web
// pages) without waiting for it: argv[0] is looked up in PATH, the arguments
// go over exactly as given (no shell), the standard streams go to /dev/null,
// and a thread of its own reaps the child and reports its exit status.
// `launcher()` is the one seam every helper goes through; tests replace it.
// Leaves out: output capture, time limits (see platform/os/child_process.h).
#include <functional>
#include <string>
#include <vector>

namespace ombrix::desktop {

// The child's exit status (128 + signal number when killed), on the reaping thread.
using on_exit_t = std::function<void(int status)>;
// 0 when started, else the errno of the failed start (on_exit is then not called).
using launcher_t = std::function<int(const std::vector<std::string>& argv, on_exit_t on_exit)>;

int spawn_reaped(const std::vector<std::string>& argv, on_exit_t on_exit);

// spawn_reaped unless a test put something else here.
launcher_t& launcher();

}  // namespace ombrix::desktop
