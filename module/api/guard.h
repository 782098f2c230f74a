#pragma once
// The one translator between native code and Python: every entry point of the
// module (module functions, type slots, methods) runs its body through
// `guard`, so no native exception ever leaves the module.
//
//   python_error_t  a Python error is already set: return the failure value
//   exc::interrupt_t a signal stopped a wait: its error (KeyboardInterrupt)
//   exc::memory_t   MemoryError with the refusal's text (the memory budget)
//   std::bad_alloc  MemoryError
//   std::exception  Exception with the exception's text
//   anything else   Exception "Unknown error"
// Each error is written to the log at severity warn first.
#include <Python.h>

#include <memory>

namespace morvit {
class TimeSeries;
}

namespace morvit::fn {

// Thrown after a Python error has been set (a failed conversion, a refusal).
struct python_error_t {};

// Sets the Python error for the exception being handled. Call only from a
// catch block.
void translate_current_exception() noexcept;

// Throws python_error_t when a Python error is pending.
void throw_if_python_error();

// One call of an entry point. Series loaded during it stay pinned (memory
// pressure leaves them loaded) until the outermost call on the thread returns,
// so that an operation never finds the arrays of a series it loaded gone.
class operation_scope_t {
 public:
  operation_scope_t() noexcept;
  ~operation_scope_t();
  operation_scope_t(const operation_scope_t&) = delete;
  operation_scope_t& operator=(const operation_scope_t&) = delete;
};

// Pins s until the outermost operation on this thread is over.
void pin_for_operation(const std::shared_ptr<TimeSeries>& s);

template <typename Body, typename Result>
Result guard(Body&& body, Result failed) noexcept {
  const operation_scope_t scope;
  try {
    return body();
  } catch (...) {
    translate_current_exception();
    return failed;
  }
}

}  // namespace morvit::fn
