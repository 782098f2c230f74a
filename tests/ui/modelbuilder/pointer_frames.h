#pragma once
// Pointer and key input of the headless canvas fixtures: each helper feeds
// ImGuiIO and runs one frame of the fixture. The fixture (Derived) provides
// `imgui`, `frame()` and `screen_point(x, y)`, the screen point of a canvas
// point, and befriends this base.
#include <imgui.h>

namespace ombrix::test {

template <typename Derived>
class PointerFrames {
 protected:
  // The pointer at a canvas point, seen by one frame.
  void move(float x, float y) {
    const ImVec2 at = self().screen_point(x, y);
    self().imgui.mouse_move(at.x, at.y);
    self().frame();
  }
  void press(int button = ImGuiMouseButton_Left) {
    self().imgui.mouse_button(button, true);
    self().frame();
  }
  void release(int button = ImGuiMouseButton_Left) {
    self().imgui.mouse_button(button, false);
    self().frame();
  }
  void shift(bool down) { self().imgui.modifiers(false, down, false); }
  // A key (GLFW code) pressed for one frame with or without Ctrl, then a quiet frame.
  void chord(int key, bool ctrl) {
    self().imgui.modifiers(ctrl, false, false);
    self().imgui.key(key, true);
    self().frame();
    self().imgui.key(key, false);
    self().imgui.modifiers(false, false, false);
    self().frame();
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace ombrix::test
