#pragma once
// Headless ImGui for tests of the window library: a context with no back end
// and no GL, the font atlas built from the real DejaVu files and the icon
// font, frames run one at a time with an injectable frame time, input fed
// through ImGuiIO, and the log captured to read back its lines.
#include <imgui.h>

struct ImGuiWindow;

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ombrix::test {

class HeadlessImGui {
 public:
  // A fresh context (no ini file, no log file); `build_fonts` builds the atlas
  // for the current metrics with Fonts::build.
  explicit HeadlessImGui(bool build_fonts = true);
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One frame: Platform::frame_ms = frame_ms, ImGui::NewFrame, the caret
  // rule, body, ImGui::Render. An exception from body recovers the frame and
  // is rethrown.
  void frame(const std::function<void()>& body, std::int64_t frame_ms = 16);

  // Input through ImGuiIO, seen by the next frame. Keys are GLFW key codes.
  void key(int glfw_key, bool down);
  void modifiers(bool ctrl, bool shift, bool alt);
  void mouse_move(float x, float y);
  void mouse_button(int button, bool down);

  ImGuiContext* context() const { return context_; }

 private:
  ImGuiContext* context_ = nullptr;
};

// The child window `name` (of any parent) submitted in the last frame; null
// when there is none.
ImGuiWindow* active_child(const std::string& name);

// Starts the base library in application mode at log level Trace for the
// length of a scope and reads back what was logged.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line's message (the text after the last " ## ").
  std::vector<std::string> messages() const;
  // How many messages equal `text`.
  int count(const std::string& text) const;
};

}  // namespace ombrix::test
