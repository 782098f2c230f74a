#pragma once
// Scope objects around calls into Python: the interpreter lock taken on
// entry and given back on every way out, optionally with the trace lines
// "{:s} [enter]" / "{:s} [leave]".
#include <string_view>

#include "base/python/capi.h"
#include "base/services/log.h"

namespace python {

// Takes the interpreter lock for the calling thread; nests with a lock the
// thread already holds.
class gil_lock_t {
 public:
  gil_lock_t() : state_(python::PyGILState_Ensure()) {}
  ~gil_lock_t() { python::PyGILState_Release(state_); }
  gil_lock_t(const gil_lock_t&) = delete;
  gil_lock_t& operator=(const gil_lock_t&) = delete;

 private:
  PyGILState_STATE state_;
};

// Trace lines only.
class trace_scope_t {
 public:
  explicit trace_scope_t(std::string_view name) : name_(name) {
    trenka::log::write_format(trenka::log::trace, "{:s} [enter]", name_);
  }
  ~trace_scope_t() { trenka::log::write_format(trenka::log::trace, "{:s} [leave]", name_); }
  trace_scope_t(const trace_scope_t&) = delete;
  trace_scope_t& operator=(const trace_scope_t&) = delete;

 private:
  std::string_view name_;
};

// Trace line, then the lock; on the way out the lock, then the trace line.
class gil_scope_t {
 public:
  explicit gil_scope_t(std::string_view name) : trace_(name), lock_() {}

 private:
  trace_scope_t trace_;
  gil_lock_t lock_;
};

}  // namespace python
