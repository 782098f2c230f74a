#pragma once
// The About box: a modal popup with the product name, the version and a
// credit line, closed by "OK". While it is open no key chord fires.
#include <imgui.h>

#include "ui/charts/gfx.h"

namespace selkar {

class About {
 public:
  static constexpr const char* popup_id = "##About";

  // Opens the box at the next draw.
  static void open();
  // The popup placed and sized by `placement` (screen coordinates) with the
  // given background and border colours; nothing while it is closed.
  static void draw(const gfx::gto_t& placement, const ImVec4& background, const ImVec4& border);
  // Shown in the last draw.
  static bool is_open();

 private:
  static inline bool open_requested_ = false;
  static inline bool shown_ = false;
};

}  // namespace selkar
