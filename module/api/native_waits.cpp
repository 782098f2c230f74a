#include "module/api/native_waits.h"

#include <Python.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/services/tag_wait.h"
#include "module/api/guard.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// The error a signal handler raised while a wait polled, until the translator
// hands it on. Plain pointers: trivially destructible, as thread-locals that
// module calls at exit reach must be.
struct kept_interrupt_t {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
};
static_assert(std::is_trivially_destructible_v<kept_interrupt_t>);

thread_local kept_interrupt_t kept;

bool holds_interpreter() { return Py_IsInitialized() && PyGILState_Check() == 1; }

// Signals are handled on the main thread, while it holds the interpreter lock.
bool interrupted() {
  if (!holds_interpreter() || PyErr_CheckSignals() == 0) return false;
  Py_XDECREF(kept.type);
  Py_XDECREF(kept.value);
  Py_XDECREF(kept.traceback);
  PyErr_Fetch(&kept.type, &kept.value, &kept.traceback);
  return true;
}

void released(const std::function<void()>& step) {
  if (!holds_interpreter()) {
    step();
    return;
  }
  struct relock_t {
    PyThreadState* state = PyEval_SaveThread();
    ~relock_t() { PyEval_RestoreThread(state); }
  } relock;
  step();
}

// At once, not held back with the load's other notices: the user needs it
// while the thread waits. A thread without the interpreter lock (not one
// running Python) leaves it to the log.
void notice_now(std::string_view line) {
  if (holds_interpreter()) console_print_now(line);
}

}  // namespace

void install_wait_hooks() { trenka::tag::set_wait_hooks({released, interrupted, notice_now}); }

void remove_wait_hooks() { trenka::tag::set_wait_hooks({}); }

void restore_interrupt() {
  if (kept.type == nullptr) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return;
  }
  PyErr_Restore(kept.type, kept.value, kept.traceback);
  kept = kept_interrupt_t{};
}

void clear_unless_interrupt() {
  // KeyboardInterrupt and SystemExit are no Exception: not the call's failure.
  if (!PyErr_ExceptionMatches(PyExc_Exception)) throw python_error_t{};
  PyErr_Clear();
}

}  // namespace morvit::fn
