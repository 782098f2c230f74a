/*
 * Brings up and tears down the window's process-wide pieces in a fixed order.
 * initialize_singletons starts ImGui and the platform only in application mode, then fonts and the
 * theme, then the model builder, the main window and Python. It installs the message handler
 * outside application mode, or once the interpreter is initialised. finalize_singletons first
 * drops queued Python jobs and takes real-time offline, then releases the window state. It then
 * waits a bounded time for running jobs and the version check, and shuts the base library down
 * with the outcome.
 */
#include "ui/shell/singletons.h"

#include <imgui.h>

#include <thread>

#include "base/python/host.h"
#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/rtd.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/app_window.h"
#include "ui/shell/fonts.h"
#include "ui/shell/messenger.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"
#include "ui/shell/undo.h"
#include "ui/shell/version_check.h"
#include "ui/workspace/tb4_class.h"

namespace selkar {

namespace {

constexpr std::uint32_t dpi_unseen = 0xFFFF;
constexpr std::chrono::milliseconds jobs_poll{20};

ImGuiContext* context = nullptr;

void create_context() {
  trace_method_t trace("Renderer", "initialize");
  context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // Null file names stop ImGui from reading or writing its ini and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
}

// True when no job (nor the version check) runs any more within `jobs_wait`.
bool jobs_finished() {
  // The deadline is fixed before the first check, and the loop polls every 20 ms. It returns true
  // at once when no job and no version check is running.
  const auto until = std::chrono::steady_clock::now() + jobs_wait;
  while (Status::running_jobs.load() > 0 || version_check_running()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(jobs_poll);
  }
  return true;
}

}  // namespace

void initialize_singletons() {
  trace_t trace("initialize_singletons");
  const bool app = trenka::is_app();
  Platform::update_dpi();
  metrics::update();
  if (app) {
    create_context();
    Platform::initialize();
  }
  Fonts::initialize();
  // The theme values are read from the config, narrowed to 32 bits and then applied.
  theme::file = static_cast<std::int32_t>(trenka::config::get("theme", "file"));
  theme::live = static_cast<std::int32_t>(trenka::config::get("theme", "live"));
  theme::apply();
  if (app) {
    tb3::setup_as_main();
    AppWindow::initialize();
    Python::initialize();
  }
  {
    trace_method_t messenger("Messenger", "initialize");
    // Application mode installs it once the interpreter runs.
    python::IPythonWrap* host = Python::host();
    // Outside application mode the handler is always installed. In application mode it is
    // installed only when a host exists and its interpreter started, so a failed start leaves no
    // handler.
    if (!app || (host != nullptr && host->is_initialized())) {
      install_message_handler();
    }
  }
  Platform::resize_hook = [] { AppWindow::update_scale(); };
  Platform::last_dpi = dpi_unseen;
}

void stop_feeding() {
  // The number of dropped jobs is logged only when it is above zero.
  if (const std::size_t dropped = Python::drop_queued_jobs(); dropped > 0) {
    trenka::log::write_format(trenka::log::warn, "{:d} queued Python job(s) dropped at shut-down",
                              static_cast<int>(dropped));
  }
  trenka::rtd::set_offline();
}

bool finalize_singletons() {
  trace_t trace("finalize_singletons");
  // Jobs still queued never start; the one running is awaited below.
  stop_feeding();
  if (trenka::is_app()) {
    tb3::setup_as_main();
    tb3::model_builder.ground.reset();
    tb4::workspace.close_pages();
    Platform::shutdown();
    // The context is destroyed only when create_context ran. Fonts are reset with it, and the
    // pointer is cleared so that a second call skips this step.
    if (context != nullptr) {
      ImGui::DestroyContext(context);
      context = nullptr;
      Fonts::reset();
    }
  }
  Platform::resize_hook = nullptr;
  undo::clear();
  const bool finished = jobs_finished();
  // When jobs are still running, false is logged with their count, passed to trenka::shut and
  // returned.
  if (!finished) {
    trenka::log::write_format(trenka::log::warn, "{:d} Python job(s) still running: the interpreter is left as it is",
                              Status::running_jobs.load());
  }
  trenka::shut(finished);
  return finished;
}

}  // namespace selkar
