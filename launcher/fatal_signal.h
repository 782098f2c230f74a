#pragma once
// The last line of defence of the program: SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT (on an alternate stack, so a stack overflow is caught too) and an
// uncaught C++ exception (std::terminate, which aborts) each end in one log
// line "Fatal signal {n} ({name}) at {address}" and exit code 1. Every thread
// is covered. The handler only formats into prepared buffers and calls
// write(2) and _exit: no allocation, no lock, no shut-down.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombrix::launcher {

void install_fatal_handlers();

// The line's message for a signal and a fault address (what the handler
// writes after the time stamp and thread columns), into `out`; returns its
// length. Async-signal-safe.
std::size_t format_fatal_message(int signal, std::uintptr_t address, char* out, std::size_t size);

}  // namespace ombrix::launcher
