#pragma once
// The one translator between native code and Python: every entry point of the
// module (module functions, type slots, methods) runs its body through
// `guard`, so no native exception ever leaves the module.
//
//   python_error_t  a Python error is already set: return the failure value
//   std::bad_alloc  MemoryError
//   std::exception  Exception with the exception's text
//   anything else   Exception "Unknown error"
// Each error is written to the log at severity warn first.
#include <Python.h>

namespace morvit::fn {

// Thrown after a Python error has been set (a failed conversion, a refusal).
struct python_error_t {};

// Sets the Python error for the exception being handled. Call only from a
// catch block.
void translate_current_exception() noexcept;

// Throws python_error_t when a Python error is pending.
void throw_if_python_error();

template <typename Body, typename Result>
Result guard(Body&& body, Result failed) noexcept {
  try {
    return body();
  } catch (...) {
    translate_current_exception();
    return failed;
  }
}

}  // namespace morvit::fn
