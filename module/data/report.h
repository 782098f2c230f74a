#pragma once
// The data layer's three ways of reporting, shared with the Python module:
//   trace       a line at severity trace ("{:s} [enter]" / "{:s} [leave]")
//   notice      a line at severity info, and the same text on the Python console
//   raise_error a line at severity warn, then a Python exception; returns null
// notice and raise_error take the interpreter lock themselves, so they may be
// called with or without it.
#include <string>
#include <string_view>
#include <utility>

#include "base/services/format.h"
#include "base/services/log.h"

typedef struct _object PyObject;

namespace morvit {

template <typename... Args>
void trace(trenka::fmt_ns::format_string<Args...> fmt, Args&&... args) {
  trenka::log::write_format(trenka::log::trace, fmt, std::forward<Args>(args)...);
}

void trace_leave(std::string_view name);

// Writes "{:s} [enter]" now and "{:s} [leave]" on every way out.
class trace_scope {
 public:
  explicit trace_scope(std::string_view name);
  ~trace_scope();
  trace_scope(const trace_scope&) = delete;
  trace_scope& operator=(const trace_scope&) = delete;

 private:
  std::string_view name_;
};

// The text on the Python console, whole (no length cut), with a line feed.
// Does nothing while no interpreter runs. Held back while this thread has a
// deferred_notices_t alive.
void console_print(std::string_view text);

// The text on the Python console at once, even while notices are held back:
// for a line the user needs while the thread waits. The caller holds the
// interpreter lock and nothing another thread could wait for while holding it.
void console_print_now(std::string_view text);

// Printing runs Python code, which may hand the interpreter lock to another
// thread; a thread that waits for a data-layer lock while holding the
// interpreter lock would then never let the printing thread go on. So no
// console line is printed while such a lock is held: make one of these before
// taking the lock, and the lines written meanwhile are printed, in order, when
// the outermost one on the thread ends.
class deferred_notices_t {
 public:
  deferred_notices_t();
  ~deferred_notices_t();
  deferred_notices_t(const deferred_notices_t&) = delete;
  deferred_notices_t& operator=(const deferred_notices_t&) = delete;
};

// While one lives on this thread, notices are written to the log only: a file
// listed again says nothing the user was not told when it was first listed.
class quiet_notices_t {
 public:
  quiet_notices_t();
  ~quiet_notices_t();
  quiet_notices_t(const quiet_notices_t&) = delete;
  quiet_notices_t& operator=(const quiet_notices_t&) = delete;
};

// Whether a quiet_notices_t lives on this thread.
bool notices_quiet();

template <typename... Args>
void notice(trenka::fmt_ns::format_string<Args...> fmt, Args&&... args) {
  std::string text;
  try {
    text = trenka::fmt_ns::format(fmt, std::forward<Args>(args)...);
  } catch (...) {
    return;
  }
  trenka::log::write(trenka::log::info, text);
  if (!notices_quiet()) console_print(text);
}

// Sets the Python error (type, text); does nothing while no interpreter runs.
void set_python_error(PyObject* type, std::string_view text);

template <typename... Args>
PyObject* raise_error(PyObject* type, trenka::fmt_ns::format_string<Args...> fmt, Args&&... args) {
  std::string text;
  try {
    text = trenka::fmt_ns::format(fmt, std::forward<Args>(args)...);
  } catch (...) {
  }
  trenka::log::write(trenka::log::warn, text);
  set_python_error(type, text);
  return nullptr;
}

}  // namespace morvit
