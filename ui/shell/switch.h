#pragma once
// An on/off switch: a rounded track whose colour slides from ButtonHovered
// (off) to CheckMark (on) and a white knob, both moved by a 300 ms animation
// that reverses from where the knob is.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"

namespace selkar::widgets {

class Switch {
 public:
  std::string id;  // "##" + 4 random characters
  bool value = false;
  std::string_view label;  // the explanation under the switch (draw_labeled)
  float knob = 0.0f;       // 0 off .. 1 on
  float knob_from = 0.0f;
  float knob_to = 0.0f;
  std::int64_t knob_ms = 0;
  std::function<void()> on_change;

  Switch();
  // A 0 size component: twice the height wide, the frame height high.
  void draw(const gfx::gto_t &area);
  void draw_labeled(const gfx::gto_t &area);
};

}  // namespace selkar::widgets
