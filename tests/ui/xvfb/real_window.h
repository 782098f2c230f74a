#pragma once
// The real window of one test on the process's X server: the log captured, an
// ImGui context and the GLFW window through Platform, with the DPI, metrics
// and fonts when asked; close() puts back what open() changed.
#include <imgui.h>

#include <memory>

#include "tests/support/imgui_headless.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"

namespace ombrix::test {

class RealWindow {
 public:
  // The log first: a settings file written after it replaces the log level's.
  void start_log() {
    if (!log_) log_ = std::make_unique<LogCapture>();
  }
  void open(bool fonts = true) {
    start_log();
    context_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    selkar::Platform::resize_hook = [] {};
    selkar::Platform::initialize();
    if (!fonts) return;
    fonts_ = true;
    selkar::Platform::update_dpi();
    selkar::metrics::update();
    selkar::Fonts::build();
  }
  void close() {
    using selkar::Platform;
    if (Platform::window != nullptr) Platform::shutdown();
    if (fonts_) selkar::Fonts::reset();
    fonts_ = false;
    if (context_ != nullptr) ImGui::DestroyContext(context_);
    context_ = nullptr;
    log_.reset();
    Platform::resize_hook = nullptr;
    Platform::usable = true;
    Platform::last_dpi = 0xFFFF;
    Platform::dpi_scale = 1.0;
  }
  LogCapture& log() { return *log_; }

 private:
  std::unique_ptr<LogCapture> log_;
  ImGuiContext* context_ = nullptr;
  bool fonts_ = false;
};

}  // namespace ombrix::test
