/*
 * Turns the configuration store's recent entries into display rows and draws them as a list of
 * full-width buttons. rebuild reads the stored entries and builds each row once with make_row,
 * which formats the date and reads the file's size at that moment, so draw and draw_row only lay
 * out cached strings each frame. A click on a row goes to open, which picks an action by the row's
 * kind from the replaceable actions table and then badges the selector button of the workspace
 * that receives the file.
 */
#include "ui/shell/tb1_recent.h"

#include <imgui.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "base/services/str.h"
#include "base/services/sys.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/app_window.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/python.h"
#include "ui/shell/selector.h"
#include "ui/shell/text_fit.h"
#include "ui/shell/text_size.h"
#include "ui/shell/trace.h"
#include "ui/shell/trackers.h"

namespace selkar::tb1 {

namespace {

constexpr std::size_t row_id_chars = 6;
// Room for the strftime result and its terminator; a result that does not fit makes format_date
// return an empty string.
constexpr std::size_t date_room = 64;
constexpr std::int64_t kibibyte = 1024;
constexpr std::int64_t mebibyte = kibibyte * 1024;
constexpr std::int64_t gibibyte = mebibyte * 1024;

constexpr ImGuiWindowFlags heading_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                           ImGuiWindowFlags_NoSavedSettings;

// snprintf cuts longer output to 63 characters and always ends it with a terminator.
std::string printed(const char* format, double value) {
  std::array<char, 64> out{};
  std::snprintf(out.data(), out.size(), format, value);
  return out.data();
}

void show_badge(std::size_t button) { AppWindow::selector().buttons[button].badge_on = true; }

}  // namespace

Recent recent;

// The unit is set by the first threshold the size stays below: 1023 prints "1023 bytes", 1536
// prints "1.50 kB" (1536 / 1024), and 3221225472 prints "3.00 GB". Negative sizes take the bytes
// branch.
std::string format_size(std::int64_t bytes) {
  if (bytes < kibibyte) {
    std::array<char, 32> out{};
    std::snprintf(out.data(), out.size(), "%" PRId64 " bytes", bytes);
    return out.data();
  }
  if (bytes < mebibyte) return printed("%.2f kB", static_cast<double>(bytes) / kibibyte);
  if (bytes < gibibyte) return printed("%.2f MB", static_cast<double>(bytes) / mebibyte);
  return printed("%.2f GB", static_cast<double>(bytes) / gibibyte);
}

std::string format_date(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // localtime_r gives local-zone fields; a time it cannot convert, or an empty strftime result
  // below, gives an empty string.
  if (localtime_r(&time, &local) == nullptr) return {};
  std::array<char, date_room> out{};
  if (std::strftime(out.data(), out.size(), "%F %T %a", &local) == 0) return {};
  return out.data();
}

recent_row_t make_row(const trenka::config::recent_entry_t& entry) {
  const std::filesystem::path path(entry.path);
  recent_row_t row;
  row.id = "##" + trenka::str::random(row_id_chars);
  row.date_text = format_date(entry.date);
  row.name = path.filename().string();
  row.path_text = path.string();
  row.folder = path.parent_path().string();
  row.size_text = format_size(trenka::sys::size(path));
  row.kind = entry.type;
  row.date = entry.date;
  return row;
}

recent_actions_t default_recent_actions() {
  return {[](const std::filesystem::path& path) { Python::process_file(path); },
          [](const std::filesystem::path& path) { Python::open_file(path); },
          [](const std::filesystem::path& path) { return tb3::replace_model_from_file(path); }, show_badge};
}

// Replaces every row at once, in stored order; sizes and dates stay as read here until the next
// rebuild.
void Recent::rebuild() {
  trace_method_t trace("Recent", "rebuild");
  trenka::config::config_t cfg;
  trenka::config::load_lite_safe(cfg);
  rows.clear();
  rows.reserve(cfg.recent.size());
  for (const auto& entry : cfg.recent) rows.push_back(make_row(entry));
}

void Recent::open(const recent_row_t& row) {
  const std::filesystem::path path(row.path_text);
  switch (row.kind) {
    case recent_t::script:
      // Runs again without asking, as a Python job that also moves it to the top.
      actions.run_script(path);
      actions.badge(Selector::data_workspace);
      break;
    case recent_t::model:
      // A file that cannot be loaded keeps the current model; the badge shows either way.
      actions.load_model(path);
      actions.badge(Selector::model_builder);
      break;
    case recent_t::data:
      actions.open_data(path);
      actions.badge(Selector::data_workspace);
      break;
    // Any other kind does nothing, and no badge is shown.
    default:
      break;
  }
}

void Recent::draw(const gfx::gto_t& region) {
  ImGui::SetCursorPos(ImVec2(region.x, region.y));
  ImGui::BeginChild("Recent1", ImVec2(region.width, metrics::heading_height), true, heading_flags);
  Fonts::push(Fonts::text, metrics::font_heading);
  ImGui::TextUnformatted("RECENT");
  ImGui::PopFont();
  ImGui::EndChild();

  ImGui::SetCursorPos(ImVec2(region.x, region.y + metrics::heading_height));
  // The list is its own child window below the fixed-height heading, so it scrolls without moving
  // the heading.
  ImGui::BeginChild("Recent2", ImVec2(region.width, region.height - metrics::heading_height), true,
                    ImGuiWindowFlags_NoSavedSettings);
  const ImVec2 start = ImGui::GetCursorPos();
  float y = start.y;
  for (auto& row : rows) {
    // A width of -1 stretches the button to the list's right edge, by ImGui's negative-size rule;
    // rows are spaced by their height plus metrics::gap.
    draw_row(gfx::gto_t{start.x, y, 0, 0, -1, metrics::recent_row_height, true}, row);
    y += metrics::recent_row_height + metrics::gap;
  }
  ImGui::EndChild();
}

void Recent::draw_row(const gfx::gto_t& area, recent_row_t& row) {
  const float pad = metrics::pad;
  ImGui::SetCursorPos(ImVec2(area.x, area.y));
  // The button has no visible label; the texts are drawn over it afterwards, so the whole row is
  // the click target.
  if (ImGui::Button(row.id.c_str(), ImVec2(area.width, area.height))) open(row);
  widgets::track_hover(row.hovered);
  const float width = ImGui::GetItemRectSize().x;

  // The name and the folder end before the date and the size at the right.
  Fonts::push(Fonts::text, metrics::font_text);
  // Both widths are measured in the same font that later draws the date and the size, so the
  // right-aligned positions match.
  const float date_width = widgets::text_size(row.date_text).x;
  const float size_width = widgets::text_size(row.size_text).x;
  ImGui::PopFont();
  ImGui::SetCursorPos(ImVec2(area.x + pad, area.y + pad));
  // The name keeps the current font and color, on the first line.
  widgets::text_fitted(row.name, width - date_width - 2 * pad - area.x);
  Fonts::push(Fonts::text, metrics::font_text);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
  ImGui::SetCursorPosX(area.x + pad);
  // The folder takes the second line; SameLine keeps the size on that line, right-aligned to the
  // button's width.
  widgets::text_fitted(row.folder, width - size_width - 2 * pad - area.x);
  ImGui::SameLine();
  ImGui::SetCursorPosX(width - size_width);
  ImGui::TextUnformatted(row.size_text.c_str());
  // The date goes back to the first line's y, right-aligned across from the name.
  ImGui::SetCursorPos(ImVec2(width - date_width, area.y + pad));
  ImGui::TextUnformatted(row.date_text.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace selkar::tb1
