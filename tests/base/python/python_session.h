#pragma once
// One embedded interpreter per test process: the runtime can be started once
// per process, so tests that need a running interpreter share one, started
// on first use from the program folder's runtime (build/bin/python) with the
// stand-in ombrix module first on sys.path. CTest runs every test in a
// process of its own; tests that must start or refuse a runtime themselves
// skip when an interpreter already ran in the process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>

#include "base/python/host.h"
#include "base/services/app.h"

namespace ombrix::test {

struct captured_t {
  std::mutex mutex;
  std::string out;
  std::string err;

  void clear() {
    std::lock_guard lock(mutex);
    out.clear();
    err.clear();
  }
  std::string take_out() {
    std::lock_guard lock(mutex);
    return std::exchange(out, {});
  }
  std::string take_err() {
    std::lock_guard lock(mutex);
    return std::exchange(err, {});
  }
};

inline captured_t& captured() {
  static captured_t c;
  return c;
}

// Set once a runtime (real or not) was loaded into this process.
inline bool& runtime_touched() {
  static bool touched = false;
  return touched;
}

// Set once the shared interpreter was started.
inline bool& session_started() {
  static bool started = false;
  return started;
}

inline void start_library(const std::string& argv0) {
  std::string copy = argv0;
  char* argv[] = {copy.data(), nullptr};
  trenka::init_app(1, argv);
}

// Sends the interpreter's output to captured().
inline void install_capture(python::IPythonWrap& host) {
  host.set_callback_stdout([](std::string text) {
    std::lock_guard lock(captured().mutex);
    captured().out += text;
  });
  host.set_callback_stderr([](std::string text) {
    std::lock_guard lock(captured().mutex);
    captured().err += text;
  });
}

inline python::IPythonWrap& python_session() {
  static const bool started = [] {
    runtime_touched() = true;
    session_started() = true;
    setenv("PYTHONPATH", OMBRIX_PYTHON_STUB, 1);
    start_library(std::string(OMBRIX_BIN_DIR) + "/ombrix_app");
    python::IPythonWrap* host = python::wrap();
    host->initialize_full();
    install_capture(*host);
    return true;
  }();
  (void)started;
  captured().clear();
  return *python::wrap();
}

}  // namespace ombrix::test

// Tests on the shared interpreter: skipped in a process where another test
// already started the library or a runtime of its own.
#define OMBRIX_USE_SESSION()                                                          \
  do {                                                                                \
    if (::ombrix::test::runtime_touched() && !::ombrix::test::session_started())      \
      GTEST_SKIP() << "needs a process of its own (ctest runs each test separately)"; \
  } while (false)

// Tests that load a runtime themselves need a process of their own.
#define OMBRIX_NEEDS_FRESH_PROCESS()                                                  \
  do {                                                                                \
    if (::ombrix::test::runtime_touched())                                            \
      GTEST_SKIP() << "needs a process of its own (ctest runs each test separately)"; \
    ::ombrix::test::runtime_touched() = true;                                         \
  } while (false)
