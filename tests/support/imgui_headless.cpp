/*
 * Drives ImGui without a window or GPU. HeadlessImGui owns a context with a fixed display size,
 * keyboard navigation and the GLFW key map, and frame runs NewFrame, the platform caret rule, the
 * test body and Render in that order. The input setters write ImGuiIO fields that the next frame
 * reads. active_child searches the last frame's windows, and LogCapture starts the application
 * with Trace logging in the test home and splits the log file back into messages.
 */
#include "tests/support/imgui_headless.h"

#include <GLFW/glfw3.h>

#include <stdlib.h>

#include <algorithm>

#include "base/services/app.h"
#include "base/services/sys.h"
#include "tests/support/temp_home.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/platform.h"

namespace ombrix::test {
namespace {

constexpr float display_w = 1280.0f;
constexpr float display_h = 800.0f;
constexpr float seconds_per_ms = 0.001f;

// The key map the GLFW back end sets, so navigation keys mean the same here.
void map_keys(ImGuiIO& io) {
  const std::pair<ImGuiKey, int> keys[] = {
      {ImGuiKey_Tab, GLFW_KEY_TAB},
      {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
      {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
      {ImGuiKey_UpArrow, GLFW_KEY_UP},
      {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
      {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
      {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN},
      {ImGuiKey_Home, GLFW_KEY_HOME},
      {ImGuiKey_End, GLFW_KEY_END},
      {ImGuiKey_Insert, GLFW_KEY_INSERT},
      {ImGuiKey_Delete, GLFW_KEY_DELETE},
      {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
      {ImGuiKey_Space, GLFW_KEY_SPACE},
      {ImGuiKey_Enter, GLFW_KEY_ENTER},
      {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
      {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
      {ImGuiKey_A, GLFW_KEY_A},
      {ImGuiKey_C, GLFW_KEY_C},
      {ImGuiKey_V, GLFW_KEY_V},
      {ImGuiKey_X, GLFW_KEY_X},
      {ImGuiKey_Y, GLFW_KEY_Y},
      {ImGuiKey_Z, GLFW_KEY_Z},
  };
  // KeyMap maps ImGui keys to GLFW codes, which is why key() indexes KeysDown with GLFW codes.
  for (const auto& [imgui_key, glfw_key] : keys) io.KeyMap[imgui_key] = glfw_key;
}

// Recovery messages are discarded.
void log_recovery(void*, const char* fmt, ...) {}

}  // namespace

HeadlessImGui::HeadlessImGui(bool build_fonts) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // With no ini or log file, no settings are read or written on disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(display_w, display_h);
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  map_keys(io);
  // Clears any font state left by an earlier context before building.
  selkar::Fonts::reset();
  if (build_fonts) {
    selkar::Fonts::build();
  } else {
    io.Fonts->Build();  // ImGui's own font: a frame needs a built atlas
  }
}

HeadlessImGui::~HeadlessImGui() {
  // Font state is reset while the context still exists, and only then is the context destroyed.
  selkar::Fonts::reset();
  ImGui::DestroyContext(context_);
}

void HeadlessImGui::frame(const std::function<void()>& body, std::int64_t frame_ms) {
  selkar::Platform::frame_ms = frame_ms;
  ImGuiIO& io = ImGui::GetIO();
  // Clamped to at least 1 ms so a zero or negative frame time still gives a positive delta: 0
  // gives 0.001 s, and the default 16 gives 0.016 s.
  io.DeltaTime = std::max(1, static_cast<int>(frame_ms)) * seconds_per_ms;
  ImGui::NewFrame();
  try {
    selkar::Platform::caret_rule();
    body();
  } catch (...) {
    // Closes whatever the body left open so the context stays usable, then rethrows; Render is
    // skipped for that frame.
    selkar::compat::recover_frame(log_recovery, nullptr);
    throw;
  }
  ImGui::Render();
}

void HeadlessImGui::key(int glfw_key, bool down) { ImGui::GetIO().KeysDown[glfw_key] = down; }

void HeadlessImGui::modifiers(bool ctrl, bool shift, bool alt) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
  io.KeyAlt = alt;
}

void HeadlessImGui::mouse_move(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }

void HeadlessImGui::mouse_button(int button, bool down) { ImGui::GetIO().MouseDown[button] = down; }

ImGuiWindow* active_child(const std::string& name) {
  // Child windows are named "<parent>/<name>_<id>".
  for (ImGuiWindow* window : GImGui->Windows) {
    const std::string full = window->Name;
    // Needs the slash before the name and the underscore after it, and takes the first active
    // match in window order; for example, "list" finds "Main/list_7".
    if (full.find("/" + name + "_") != std::string::npos && window->Active) return window;
  }
  return nullptr;
}

LogCapture::LogCapture() {
  // Sets the log level to Trace in the config read at start.
  write_file(home() / ".ombrix" / "config.dat", R"({"general": {"log": "Trace"}})");
  // Unset so data folders fall back to ones derived from HOME.
  unsetenv("XDG_DATA_HOME");
  char argv0[] = "/opt/ombrix/bin/ombrix_app";
  char* argv[] = {argv0, nullptr};
  // Starts the base library as the application would, with a single argv entry.
  trenka::init_app(1, argv);
}

LogCapture::~LogCapture() { trenka::shut(); }

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  const std::string text = read_file(trenka::sys::log_path());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Skips past the newline; a trailing newline ends the loop without an empty message, while
    // empty lines in between yield empty strings.
    start = end + 1;
    // "<stamp> ## <thread> ## <severity> ## <message>": the message may hold " ## ".
    std::size_t cut = 0;
    // Steps past three separators: "t ## w ## Info ## a ## b" gives "a ## b", and a line with
    // fewer than three keeps its full text.
    for (int field = 0; field < 3 && cut != std::string::npos; ++field) {
      cut = line.find(" ## ", cut);
      if (cut != std::string::npos) cut += 4;
    }
    out.push_back(cut == std::string::npos ? line : line.substr(cut));
  }
  return out;
}

int LogCapture::count(const std::string& text) const {
  const auto all = messages();
  // Counts exact whole-message matches only.
  return static_cast<int>(std::count(all.begin(), all.end(), text));
}

}  // namespace ombrix::test
