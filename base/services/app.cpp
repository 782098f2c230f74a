/*
 * Starts and stops the library's process-wide session. All state sits in one function-local
 * lifecycle_t: start runs its steps once, until shut clears session_active, and the network step
 * runs only when it was asked for, registered and not yet started. shut releases the host if
 * asked, stops the network only if it was started, logs the end and drops the logger, after which
 * init_app or init_pyd can begin a new session.
 */
#include "base/services/app.h"

#include <cstdlib>
#include <ctime>
#include <locale>
#include <string_view>

#include "base/services/log.h"
#include "base/services/mem.h"
#include "base/services/sys.h"

namespace trenka {

std::uint8_t run_mode = run_mode_none;

namespace {

struct lifecycle_t {
  bool session_active = false;
  bool network_started = false;
  lifecycle::step_t host_release = nullptr;
  lifecycle::step_t network_start = nullptr;
  lifecycle::step_t network_stop = nullptr;
};

lifecycle_t& state() {
  static lifecycle_t s;
  return s;
}

void start(std::uint8_t mode, std::string_view argv0, std::string_view thread_name, bool network) {
  auto& s = state();
  // A second start-up during an active session does nothing, even one in the other mode.
  if (s.session_active) return;
  s.session_active = true;
  run_mode = mode;
  std::locale::global(std::locale("C"));
  // rand is seeded from the clock in whole seconds.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // A session after an earlier shut-down computes its folders again.
  sys::reset_paths();
  sys::init_app(argv0);
  sys::set_main_thread();
  sys::set_thread_name(thread_name);
  log::start_session();
  mem::init();
  if (network && s.network_start != nullptr && !s.network_started) {
    s.network_start();
    s.network_started = true;
  }
  sys::cleanup();
}

}  // namespace

void init_app(int argc, char** argv) {
  // Without an argv[0], the empty string is passed on to sys::init_app.
  std::string_view argv0 = (argc > 0 && argv != nullptr && argv[0] != nullptr) ? argv[0] : "";
  start(run_mode_app, argv0, "ombrix Main", true);
}

void init_pyd() { start(run_mode_pyd, "", "ombrix Module", false); }

void shut(bool release_host) {
  auto& s = state();
  // The host release runs even when no session is active, since shut does not test session_active.
  if (release_host && s.host_release != nullptr) s.host_release();
  if (s.network_started) {
    if (s.network_stop != nullptr) s.network_stop();
    s.network_started = false;
  }
  if (log::is_started()) log::write(log::info, "End of session");
  log::drop();
  s.session_active = false;
}

bool is_app() { return run_mode == run_mode_app; }
bool is_pyd() { return run_mode == run_mode_pyd; }

namespace lifecycle {

// Only the pointer is stored; a later call replaces it.
void set_host_release(step_t release) { state().host_release = release; }

void set_network(step_t start, step_t stop) {
  state().network_start = start;
  state().network_stop = stop;
}

}  // namespace lifecycle

}  // namespace trenka
