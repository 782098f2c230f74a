#include "ui/shell/entry.h"

#include <strings.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/python/runtime.h"
#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "ui/shell/version_check.h"
#include "ui/shell/fonts.h"
#include "ui/shell/frame_stats.h"
#include "ui/shell/main_loop.h"
#include "ui/shell/python.h"
#include "ui/shell/singletons.h"
#include "ui/shell/startup.h"
#include "ui/shell/trace.h"

namespace {

// Test hooks, read only from the environment: a font file in place of the
// text font, and a crash on the main thread, on a worker or by an uncaught
// exception.
void apply_test_hooks() {
  if (const char* font = std::getenv("OMBRIX_TEST_TEXT_FONT"); font != nullptr) selkar::Fonts::text_file = font;
  if (const char* crash = std::getenv("OMBRIX_TEST_CRASH"); crash != nullptr) {
    const std::string_view where(crash);
    if (where == "main") std::raise(SIGSEGV);
    if (where == "worker") std::thread([] { std::raise(SIGSEGV); }).join();
    if (where == "terminate") std::terminate();
  }
}

// Test hook: a scenario script (OMBRIX_TEST_SCRIPT) runs as the first file job.
void start_test_script() {
  const char* script = std::getenv("OMBRIX_TEST_SCRIPT");
  if (script != nullptr && *script != '\0') selkar::Python::process_file(std::filesystem::path(script));
}

bool setting_flag(std::string_view section, std::string_view key) {
  return static_cast<bool>(trenka::config::get(section, key));
}

std::string setting_text(std::string_view section, std::string_view key) {
  var_t v = trenka::config::get(section, key);
  return v.kind == var_t::k_text ? v.to_string() : std::string();
}

// Ends the session; when Python jobs still run the process ends here, after
// the closing log line, without finalising the interpreter.
int finish(int code) {
  if (!selkar::finalize_singletons()) {
    std::fflush(nullptr);
    _exit(code);
  }
  return code;
}

}  // namespace

extern "C" {

int init_app(int argc, char** argv) {
  try {
    trenka::init_app(argc, argv);
  } catch (const std::exception& e) {
    // The per-user folder, and with it the log, may be what failed.
    std::cerr << e.what() << std::endl;
    return 1;
  }
  selkar::create_quick_example();
  selkar::tweak_color_reset = setting_flag("tweaks", "color-reset");
  selkar::tweak_wheel_lock = setting_flag("tweaks", "wheel-lock");
  apply_test_hooks();

  try {
    selkar::initialize_singletons();
    selkar::trace_t trace("process_argv");
    if (argc > 2 && argv[1] != nullptr && strcasecmp(argv[1], "--data") == 0 && argv[2] != nullptr) {
      selkar::Python::open_file(std::filesystem::path(argv[2]));
    }
    start_test_script();
  } catch (const std::exception& e) {
    selkar::log_format(trenka::log::fatal, "Error initializing application: {:s}", e.what());
    return finish(1);
  }

  selkar::start_version_check();
  selkar::install_close_signals();
  selkar::frame_stats::open();
  trenka::log::write(trenka::log::info, "Main loop is ready to start");
  {
    auto host = selkar::make_window_host();
    selkar::main_loop_t loop(*host);
    loop.run();
  }
  trenka::log::write(trenka::log::info, "Main loop has finished");
  return finish(0);
}

int init_cmd(int argc, char** argv) {
  std::filesystem::path python;
  try {
    trenka::init_app(argc, argv);
    // A test may name another system interpreter (or none that exists).
    const char* system = std::getenv("OMBRIX_TEST_SYSTEM_PYTHON");
    std::filesystem::path venv;
    python = selkar::find_python_executable(setting_text("general", "python311"), trenka::sys::python_path(),
                                            system != nullptr ? system : "/usr/bin/python3.11", &venv);
    if (!python.empty()) python::log_interpreter(python, venv);
  } catch (const std::exception& e) {
    std::cerr << "Error looking for the Python interpreter: " << e.what() << std::endl;
    return 1;
  }
  if (python.empty()) {
    std::cerr << "Python 3.11 interpreter not found (set general/python311 or "
                 "install python3.11)"
              << std::endl;
    return 127;
  }
  // The child finds the program's module; the environment it runs in is left
  // as it was.
  std::error_code ec;
  const std::filesystem::path program_folder = std::filesystem::absolute(trenka::sys::app_path(), ec);
  setenv("PYTHONPATH", selkar::child_python_path(program_folder, std::getenv("PYTHONPATH")).c_str(), 1);
  try {
    return trenka::sys::exec_argv_and_print(python, argc, argv);
  } catch (...) {
    std::cout << " " << std::endl;
    return 1;
  }
}

int shut_app() {
  trenka::shut();
  return 0;
}

int init_pyd() {
  selkar::initialize_singletons();
  return 0;
}

int shut_pyd() {
  selkar::finalize_singletons();
  return 0;
}
}
