/*
 * Builds the model tab and lays it out each frame: a header run bar with three time fields and a
 * run button, the canvas to the right of a side column, and two panels stacked in that column.
 * initialize must run once before refresh. It sets the canvas's block_created callback to clear
 * Panel2's selection, and it seeds the time texts that the run bar's fields then mirror in both
 * directions. Loading through replace_model_from_file goes to the single model_builder instance,
 * and it resets the canvas and records the path only when the load reports success.
 */
#include "ui/modelbuilder/tb3.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <string>
#include <utility>

#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {

// The single instance that replace_model_from_file loads into.
TB3 model_builder;

namespace {

constexpr const char* glyph_run = "\xEF\x80\x85";  // U+F005
constexpr float field_width_factor = 2.5f;
const ImVec4 run_text_colour(0.94f, 0.94f, 0.94f, 0.86f);

// Converts a 96-DPI length to the current display scale; side_width and panel1_height are given at
// 96 DPI.
float scaled(float base) { return metrics::scaled(Platform::dpi_scale, base); }

// The field and its backing string start from the same `initial`, so the first edit_time finds
// them equal and copies nothing.
void init_time_field(widgets::InputText& field, const char* label, std::string& text, const char* initial) {
  field.set_label(label);
  field.hint = "SEC";
  text = initial;
  field.text = text;
}

// The field shows `text` unless it is being edited, and its edits go to `text`.
void edit_time(widgets::InputText& field, std::string& text, const gfx::gto_t& area) {
  // A focused field keeps what is being typed even if `text` changed elsewhere (a loaded model);
  // once focus leaves, the outside text wins again.
  if (!field.focused && field.text != text) field.text = text;
  field.draw_enter(area);
  if (field.text != text) text = field.text;
}

// Children get positions relative to the parent area and absolute screen positions that remove the
// scroll: a window at x 100 scrolled by 20 puts a child at area x 0 plus 265 on screen at 345.
gfx::gto_t place(const gfx::gto_t& area, float x, float y, float width, float height) {
  const ImVec2 window = ImGui::GetWindowPos();
  gfx::gto_t p;
  p.x = area.x + x;
  p.y = area.y + y;
  p.screen_x = window.x - ImGui::GetScrollX() + p.x;
  p.screen_y = window.y - ImGui::GetScrollY() + p.y;
  p.width = width;
  p.height = height;
  p.shown = area.shown;
  return p;
}

}  // namespace

void TB3::initialize() {
  trace_method_t trace("TB3", "initialize");
  ground.reset();
  panel1.initialize(*this);
  panel2.initialize();
  // The callback captures this, so the tab must stay at its address for as long as the canvas can
  // call it.
  ground.block_created = [this] { panel2.reset_selection(); };
  init_time_field(start, "START", times.start, "0");
  init_time_field(end, "END", times.end, "10");
  init_time_field(period, "PERIOD", times.period, "1");
  run.set_label(glyph_run);
  run.tooltip = "Run Simulation";
  run.action = [this] { on_run(); };
  // refresh checks this chord; Escape clears both the canvas selection and Panel2's.
  escape = {GLFW_KEY_ESCAPE};
}

void TB3::refresh(const gfx::gto_t& area) {
  // Only while no active item (a field being edited) claims the key.
  if (compat::GetActiveID() == 0 && compat::chord_pressed(escape)) {
    ground.unselect_all();
    panel2.reset_selection();
  }
  run_bar();

  // The canvas sits right of the scaled side column and below the header; Panel1 fills the
  // column's top panel1_h, and Panel2 takes the rest, each inset by pad.
  const float side = scaled(side_width);
  const float top = metrics::header_height;
  const float pad = metrics::pad;
  const float panel1_h = scaled(panel1_height);
  ground.refresh(place(area, side, top, area.width - side - pad, area.height - top));
  panel1.refresh(place(area, pad, top, side - 2 * pad, panel1_h - pad));
  panel2.refresh(place(area, pad, top + panel1_h, side - 2 * pad, area.height - top - panel1_h));
}

void TB3::run_bar() {
  const ImVec2 window = ImGui::GetWindowPos();
  const float height = metrics::button_height;
  // Starts the bar at the canvas's left edge, centred in the header: a 30-high button in a 60-high
  // header starts 15 below its top.
  ImGui::SetCursorScreenPos(ImVec2(window.x - ImGui::GetScrollX() + scaled(side_width),
                                   window.y - ImGui::GetScrollY() + metrics::header_height / 2 - height / 2));
  gfx::gto_t field;
  // Each time field is 2.5 button heights wide.
  field.width = field_width_factor * height;
  field.height = height;
  edit_time(start, times.start, field);
  ImGui::SameLine();
  edit_time(end, times.end, field);
  ImGui::SameLine();
  edit_time(period, times.period, field);
  ImGui::SameLine(0.0f, metrics::pad);

  const ImVec4& green = theme::green[theme::live_index()];
  // Hover uses the same green, so the button keeps its colour under the pointer; the three pushes
  // are matched by PopStyleColor(3).
  ImGui::PushStyleColor(ImGuiCol_Button, green);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, green);
  ImGui::PushStyleColor(ImGuiCol_Text, run_text_colour);
  gfx::gto_t button;
  button.width = height;
  button.height = height;
  run.draw_framed_icon(button);
  ImGui::PopStyleColor(3);
}

// The current START, END and PERIOD texts go to processing as they are.
int TB3::process(trenka::IMetaModel& meta) { return ViewModel::process(meta, times); }

bool TB3::open_model(const std::filesystem::path& path) {
  // A load that fails leaves the model being edited as it was.
  if (json::load(path)) return false;
  // The canvas is reset and the path recorded only on this success branch.
  ground.reset();
  current_file_path = path.string();
  return true;
}

bool replace_model_from_file(const std::filesystem::path& path) {
  trace_t trace("replace_model_from_file");
  return model_builder.open_model(path);
}

}  // namespace selkar::tb3
