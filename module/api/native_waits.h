#pragma once
// Native waits of the base library under the interpreter. The tag table's
// wait for another process stops on Ctrl+C (KeyboardInterrupt) and tells the
// user on the console that it waits; a thread that waits for another thread
// in the table lets the interpreter lock go meanwhile.
//
//   wait polls -> interrupted(): PyErr_CheckSignals on the thread that holds
//     the interpreter lock -> the signal's error kept for this thread
//     -> exc::interrupt_t thrown through the readers
//     -> the translator restores the kept error: the call raises it.
namespace morvit::fn {

void install_wait_hooks();
void remove_wait_hooks();

// Sets the Python error of the interrupt that stopped a wait on this thread:
// the signal handler's own, or KeyboardInterrupt. For the translator.
void restore_interrupt();

// After a call that failed: drops its Python error, unless that is an
// interrupt (no Exception: KeyboardInterrupt, SystemExit), which goes on to
// the caller (python_error_t is thrown).
void clear_unless_interrupt();

}  // namespace morvit::fn
