/*
 * Builds the plug-ins tab out of a search box, a scrolling list of plug-in rows and a details
 * panel for the selected row. on_visible refills `rows` from `list()`, keeping plug-ins whose name
 * or path matches the search text as a regular expression, and turns each description into text
 * once. draw lays out the three child windows, calling draw_row for each row and then draw_html,
 * which calls draw_details. `selected` is shared: a row click sets it, on_visible resets it when
 * it falls past the end, and the details clamp it again when read. Errors from the pattern,
 * discovery or configuration go through report rather than escaping the frame.
 */
#include "ui/shell/tb2.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <exception>
#include <regex>
#include <utility>

#include "base/python/plugin_folder.h"
#include "base/services/config.h"
#include "base/services/log.h"
#include "base/services/str.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/redraw.h"
#include "ui/shell/text_fit.h"
#include "ui/shell/text_size.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb2 {

namespace {

// Shown for a plug-in whose file was rewritten in place after it was loaded.
constexpr const char* changed_note = "changed on disk: restart to use the new version";

// Read on every call, so the note follows a theme switch on the next frame.
ImVec4 changed_colour() { return theme::red[theme::live_index()]; }

// The height the note takes under a row's path, wrapped at `width`.
float changed_note_height(float width) {
  // Measured in the same font and size draw_row uses for the note, so the space reserved matches
  // what is drawn.
  Fonts::push(Fonts::text, metrics::font_text);
  // The third argument keeps any "##" part counted, and `width` wraps the note so the height
  // covers every wrapped line.
  const float height = ImGui::CalcTextSize(changed_note, nullptr, false, width).y;
  ImGui::PopFont();
  return height;
}

// Fixed panels: no title bar, no resize or drag, and no layout written to ImGui's settings file.
constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// Logged at severity error and shown in the output console.
void report(const std::exception& e) {
  trenka::log::write(trenka::log::error, e.what());
  tb4::workspace.append_stderr(std::string(e.what()) + "\n");
}

// Width is two gaps and height is counted in gaps: spacer(9) is 9 * gap tall.
void spacer(float height_gaps) { ImGui::Dummy(ImVec2(2 * metrics::gap, height_gaps * metrics::gap)); }

// Nine gaps above and three below set each section apart from the text before and after it.
void heading(const char* text) {
  spacer(9);
  Fonts::push(Fonts::text, metrics::font_heading);
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
  spacer(3);
}

// The "%s" format keeps any '%' in plug-in text from being read as a format directive.
void wrapped(const std::string& text) { ImGui::TextWrapped("%s", text.c_str()); }

}  // namespace

TB2 tab;

std::string html_to_text(std::string html) {
  // Each pair replaces every occurrence before the next pair runs. No replacement text contains
  // '<', so a later step never matches earlier output: "<li>a</li>" becomes a bullet, "a" and
  // "\n".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> steps{{
      {"<br>", "\n"},
      {"<b>", ""},
      {"</b>", ""},
      {"<i>", ""},
      {"</i>", ""},
      {"<p>", "\n"},
      {"</p>", "\n"},
      {"<ul>", "\n"},
      {"</ul>", "\n"},
      {"<li>", "\u2022 "},
      {"</li>", "\n"},
      {"<em>", ""},
      {"</em>", ""},
  }};
  for (const auto& [from, to] : steps) trenka::str::replace_all(html, from, to);
  return html;
}

// set_label makes the id "##SEARCH". The search field is drawn with draw_enter, so on_change
// refilters only when Enter is pressed.
TB2::TB2() {
  search.set_label("SEARCH");
  search.on_change = [this] { on_visible(); };
}

void TB2::on_visible() {
  trace_method_t trace("TB2", "on_visible");
  // Cleared first, so a pattern that fails to compile leaves the list empty.
  rows.clear();
  try {
    // An invalid pattern throws std::regex_error, which is reported below. An empty pattern
    // matches every name.
    const std::regex pattern(search.text, std::regex::ECMAScript);
    // The list is fetched again on every refilter, so each entry's description is converted
    // exactly once before it is moved into `rows`.
    for (auto& plugin : list()) {
      // A plug-in is kept when either its name or its path matches.
      if (!std::regex_search(plugin.name, pattern) && !std::regex_search(plugin.path, pattern)) continue;
      plugin.html = html_to_text(std::move(plugin.html));
      rows.push_back(std::move(plugin));
    }
  } catch (const std::exception& e) {
    report(e);
  }
  // A narrower list must not leave the details past its end.
  if (selected >= rows.size()) selected = 0;
}

void TB2::draw(const gfx::gto_t& area) {
  const float pad = metrics::pad;
  const float row_height = metrics::plugin_row_height;
  const float list_width = metrics::plugin_list_width;

  ImGui::SetCursorPos(ImVec2(pad, metrics::header_height));
  ImGui::BeginChild("Search", ImVec2(list_width - 2 * pad, row_height - pad), true,
                    panel_flags | ImGuiWindowFlags_NoScrollbar);
  ImGui::SetCursorPos(ImVec2(pad, 2 * pad));
  // The field starts one pad in from the child's edge and is two pads narrower than the child,
  // leaving one pad on each side.
  search.draw_enter(gfx::gto_t{pad, 2 * pad, 0, 0, list_width - 4 * pad, row_height - pad, true});
  ImGui::EndChild();

  ImGui::SetCursorPos(ImVec2(pad, metrics::header_height + row_height));
  // The list takes the whole height below the header and the search row.
  ImGui::BeginChild("List", ImVec2(list_width - 2 * pad, area.height - metrics::header_height - row_height), true,
                    panel_flags);
  float y = pad;
  // A row rewritten in place grows by its note, wrapped in the row.
  const float note_height = changed_note_height(ImGui::GetContentRegionAvail().x - 2 * pad);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With a row height of 40 and a note of 15, a changed row is 55 tall and the next row starts
    // 55 + gap lower.
    const float height = row_height + (rows[i].changed ? note_height : 0);
    ImGui::SetCursorPosY(y);
    // A width of -1 lets ImGui stretch the row button to the child's right edge.
    draw_row(gfx::gto_t{ImGui::GetCursorPosX(), y, 0, 0, -1, height, true}, i);
    y += height + metrics::gap;
  }
  ImGui::EndChild();

  draw_html(gfx::gto_t{list_width, metrics::header_height, 0, 0, area.width - list_width - pad,
                       area.height - metrics::header_height, true});
}

void TB2::draw_row(const gfx::gto_t& area, std::size_t index) {
  auto& row = rows[index];
  const float pad = metrics::pad;

  ImGui::SetCursorPos(ImVec2(area.x, area.y));
  // The whole row is one button with no visible label; clicking it selects the row.
  if (compat::ButtonEx(("##" + row.path).c_str(), ImVec2(area.width, area.height), compat::button_allow_overlap)) {
    selected = index;
  }
  // Allows the enable button drawn later on top of the row to take its own clicks.
  ImGui::SetItemAllowOverlap();
  // The button's real width once -1 has been resolved. The name, path and enable button are placed
  // from it.
  const float row_width = ImGui::GetItemRectSize().x;
  int colours = 0;
  if (ImGui::IsItemHovered()) {
    // Pushed after the row button, so it only affects the enable button: on a hovered row that
    // button gets a transparent background. `colours` counts pushes so one pop at the end matches
    // them.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ++colours;
    raise_frames_2();
  }

  const char* state = row.enabled ? "Enabled" : "Disabled";
  Fonts::push(Fonts::text, metrics::font_text);
  const ImVec2 text = widgets::text_size(state);
  ImGui::PopFont();
  // The enable button is its label plus 4 pixels, giving 2 pixels of padding on each side.
  const ImVec2 size(text.x + 4, text.y + 4);
  // The name ends before the switch at the right, the path at the row's end.
  ImGui::SetCursorPos(ImVec2(area.x + pad, area.y + pad));
  widgets::text_fitted(row.name, row_width - size.x - 2 * pad - area.x);
  // Stays pushed until the end, so the path, the note and the enable button all use the text font.
  Fonts::push(Fonts::text, metrics::font_text);
  // The path is dimmed with the theme's grip colour, which is the text colour at lower alpha.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
  ++colours;
  ImGui::SetCursorPosX(area.x + pad);
  widgets::text_fitted(row.path, row_width - 2 * pad - area.x);
  if (row.changed) {
    ImGui::PushStyleColor(ImGuiCol_Text, changed_colour());
    ImGui::SetCursorPosX(area.x + pad);
    ImGui::PushTextWrapPos(area.x + row_width - pad);
    ImGui::TextUnformatted(changed_note);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }

  ImGui::SetCursorPos(ImVec2(row_width - size.x, area.y + pad));
  // The part after "##" ties the button's identity to this row's path, while the text before it
  // shows the state.
  const std::string id = std::string(state) + "##" + row.path + "_en";
  if (compat::ButtonEx(id.c_str(), size, compat::button_align_text_baseline)) toggle_enabled(index);

  // Pops one colour, or two when the row was hovered. The note's colour was already popped.
  ImGui::PopStyleColor(colours);
  ImGui::PopFont();
}

void TB2::toggle_enabled(std::size_t index) {
  auto& row = rows[index];
  try {
    // The flag flips only when the store returns true. On a false return or an exception the
    // switch keeps showing the old state.
    if (trenka::config::set_unsafe("plugins", trenka::sys::plugin_key(row.path), !row.enabled))
      row.enabled = !row.enabled;
  } catch (const std::exception& e) {
    report(e);
  }
}

void TB2::draw_html(const gfx::gto_t& area) {
  const float padding = 4 * metrics::pad;
  ImGui::SetCursorPos(ImVec2(area.x, area.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding, padding));
  ImGui::BeginChild("HTML", ImVec2(area.width, area.height), true, panel_flags);
  // With no rows the panel stays empty, which also keeps draw_details from indexing an empty
  // vector.
  if (!rows.empty()) {
    // Clamped again so a stale index shows the last row instead of reading past the end.
    const auto& row = rows[std::min<std::uint64_t>(selected, rows.size() - 1)];
    ImGui::PushTextWrapPos(area.width - padding);
    Fonts::push(Fonts::text, metrics::font_title);
    const float title_width = widgets::text_size(row.name).x;
    ImGui::TextUnformatted(row.name.c_str());
    ImGui::PopFont();
    Fonts::push(Fonts::text, metrics::font_text);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ResizeGrip));
    // Version, date and author follow the name on its line when they fit
    // there whole, else they take the next line.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Covers the three texts, the two pad gaps between them, and the ItemSpacing that SameLine
    // adds after the title.
    const float meta_width = widgets::text_size(row.version).x + widgets::text_size(row.date).x +
                             widgets::text_size(row.author).x + 2 * metrics::pad + style.ItemSpacing.x;
    // Example: a title of 200 and meta of 150 in a 500-wide panel with padding 16 gives 350 <=
    // 468, so the meta stays on the title's line.
    if (title_width + meta_width <= area.width - 2 * padding) ImGui::SameLine();
    ImGui::TextUnformatted(row.version.c_str());
    ImGui::SameLine(0, metrics::pad);
    ImGui::TextUnformatted(row.date.c_str());
    ImGui::SameLine(0, metrics::pad);
    ImGui::TextUnformatted(row.author.c_str());
    ImGui::PopStyleColor();
    if (row.changed) {
      ImGui::PushStyleColor(ImGuiCol_Text, changed_colour());
      wrapped(changed_note);
      ImGui::PopStyleColor();
    }
    ImGui::PopFont();
    // Called inside the wrap position, so the description wraps at the same right edge as the
    // header.
    draw_details();
    ImGui::PopTextWrapPos();
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

void TB2::draw_details() {
  // Requires a non-empty `rows`, which draw_html checks before calling.
  const auto& row = rows[std::min<std::uint64_t>(selected, rows.size() - 1)];
  heading("Description");
  wrapped(row.html);
  heading("Configuration");
  if (row.config_keys.empty()) {
    wrapped("This plugin requires no configuration.");
    return;
  }
  for (std::size_t i = 0; i < row.config_keys.size(); ++i) {
    ImGui::Bullet();
    ImGui::TextUnformatted(row.config_keys[i].c_str());
    // Hints are matched to keys by index, so a key without a hint is shown alone.
    if (i < row.config_hints.size()) wrapped(row.config_hints[i]);
    spacer(3);
  }
}

}  // namespace selkar::tb2
