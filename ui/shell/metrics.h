#pragma once
// The 45 DPI-scaled sizes of the window, in pixels. Each is
// roundf(float(dpi_scale * base)) with the base value at 96 DPI; `update`
// recomputes them all from Platform::dpi_scale once per DPI change.
#include <array>
#include <string_view>

// name, base value at 96 DPI
#define SELKAR_METRICS(X)        \
  X(font_icon, 19)               \
  X(font_icon_small, 14)         \
  X(font_title, 32)              \
  X(font_heading, 26)            \
  X(font_large, 18)              \
  X(font_text, 15)               \
  X(font_small, 13)              \
  X(gap, 2)                      \
  X(pad, 8)                      \
  X(memory_gap, 7)               \
  X(selector_width, 36)          \
  X(header_height, 60)           \
  X(version_width, 89)           \
  X(version_width_wide, 111)     \
  X(status_height, 35)           \
  X(about_width, 400)            \
  X(about_height, 300)           \
  X(small_button, 22)            \
  X(button_height, 30)           \
  X(heading_height, 55)          \
  X(footer_height, 220)          \
  X(recent_row_height, 52)       \
  X(plugin_row_height, 52)       \
  X(workspace_row_height, 52)    \
  X(label_width, 230)            \
  X(field_button_width, 75)      \
  X(plugin_list_width, 320)      \
  X(model_spacing, 6)            \
  X(model_spacing_wide, 7)       \
  X(model_panel_width, 200)      \
  X(model_side_width, 265)       \
  X(model_side_height, 194)      \
  X(workspace_gap, 20)           \
  X(tree_offset, 30)             \
  X(image_dialog_width, 420)     \
  X(image_dialog_height, 330)    \
  X(realtime_dialog_width, 420)  \
  X(realtime_dialog_height, 270) \
  X(script_dialog_width, 635)    \
  X(script_dialog_height, 270)   \
  X(workspace_strip_height, 70)  \
  X(popup_width, 180)            \
  X(workspace_panel_height, 180) \
  X(tree_width, 300)             \
  X(workspace_margin, 40)

namespace selkar::metrics {

#define SELKAR_METRIC_DECLARE(name, base) extern float name;
SELKAR_METRICS(SELKAR_METRIC_DECLARE)
#undef SELKAR_METRIC_DECLARE

struct metric_t {
  std::string_view name;
  float base;
  float* value;
};

inline constexpr std::size_t count = 45;

// Every metric with its base value, in table order.
const std::array<metric_t, count>& all();

// The scaled value of one base size: roundf(float(scale * base)).
float scaled(double scale, float base);

// Recomputes every metric from Platform::dpi_scale.
void update();

}  // namespace selkar::metrics
