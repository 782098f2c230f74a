#pragma once
// Choice widgets: a check box, a combo box with a hint under it, and a list
// box. Each call draws at the cursor inside an ImGui frame.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/gfx.h"

namespace selkar::widgets {

class Checkbox {
 public:
  bool value = true;
  bool hovered = false;
  std::string label;  // visible text + "##" + 4 random characters
  std::string tooltip;
  std::function<void()> on_change;

  Checkbox();
  void set_label(std::string_view text);
  void draw();
};

class Combo {
 public:
  std::string label;  // "##" + 4 random characters
  std::string hint;   // drawn under the box
  std::uint64_t selected = 0;
  std::vector<std::string> items;
  std::function<void()> on_change;
  ImGuiComboFlags flags = 0;

  Combo();
  // The first item equal to `text`, or 0 when none is.
  void select(std::string_view text);
  // Nothing at all (hint included) without items; a click calls on_change,
  // also for the item already selected.
  void draw(const gfx::gto_t &area);
};

class ListBox {
 public:
  std::string label;
  std::uint64_t selected = 0;
  std::vector<std::string> items;

  // The clicked entry is left in `selected`.
  void draw(const gfx::gto_t &area);
};

}  // namespace selkar::widgets
