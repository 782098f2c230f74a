// A specimen of the window's type and colours, drawn through the real
// platform window, fonts and themes: every family and size with Δ • → and
// superscripts, every icon at both sizes, the colour pairs and the ramp.
//
//   selkar_specimen OUT_PREFIX   writes OUT_PREFIX_dark.png and OUT_PREFIX_light.png
//
// Needs an X server (DISPLAY); the DPI is the server's Xft.dpi. Runs under a
// temporary HOME of its own.
#include <imgui.h>

#include <string>
#include <vector>

#include "tests/ui/specimen/shot_window.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/theme.h"

namespace {

using selkar::Fonts;
using selkar::Platform;
namespace metrics = selkar::metrics;
namespace theme = selkar::theme;

// Sixteen large icons per row, each with its code label, forty small icons per row, and a ramp of
// 200 strips.
constexpr int icons_per_row = 16;
constexpr int small_icons_per_row = 40;
constexpr int ramp_steps = 200;
// Besides ASCII, the sample carries a Greek letter, a bullet, an arrow, superscripts, umlauts and
// a few symbols, so gaps in a font's coverage show.
constexpr const char* sample = "AaBbQqWw 0123 Δt • a → b  x⁰ x⁴ x⁵ x⁶ x⁷ x⁸ x⁹ x⁺ x⁻  ÄÖÜ éñ ©±µ";

// Encodes one code point as UTF-8 of up to three bytes. Below 0x80 it is one byte; below 0x800
// two, so 0xE9 gives C3 A9; otherwise three, so 0x2192 gives E2 86 92.
std::string utf8(unsigned cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// icon_ranges is a zero-terminated list of inclusive first/last pairs. Every point of each pair is
// listed, so a pair 0xE000, 0xE002 gives three points.
std::vector<unsigned> icon_points() {
  std::vector<unsigned> out;
  for (const ImWchar* r = Fonts::icon_ranges(); r[0] != 0; r += 2) {
    for (unsigned c = r[0]; c <= r[1]; ++c) out.push_back(c);
  }
  return out;
}

void heading(const char* text) {
  Fonts::push(Fonts::text, metrics::font_heading);
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

// One line per family and size, each naming its pixel size and printing the same sample.
void font_lines() {
  struct line_t {
    int family;
    float size;
    const char* name;
  };
  const line_t lines[] = {
      {Fonts::text, metrics::font_title, "text title"}, {Fonts::text, metrics::font_heading, "text heading"},
      {Fonts::text, metrics::font_large, "text large"}, {Fonts::text, metrics::font_text, "text"},
      {Fonts::text, metrics::font_small, "text small"}, {Fonts::mono, metrics::font_large, "mono large"},
      {Fonts::mono, metrics::font_text, "mono"},
  };
  for (const auto& l : lines) {
    Fonts::push(l.family, l.size);
    ImGui::Text("%s %.0fpx: %s", l.name, l.size, sample);
    ImGui::PopFont();
  }
}

void icon_grid(const std::vector<unsigned>& points) {
  // A large cell is the icon's size plus room for a four-character small label. Column k of a row
  // starts at k*cell + pad, so column 3 sits at 3*cell + pad.
  const float cell = metrics::font_icon + 4 * metrics::font_small;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i % icons_per_row != 0) ImGui::SameLine(static_cast<float>(i % icons_per_row) * cell + metrics::pad);
    Fonts::push(Fonts::icons, metrics::font_icon);
    ImGui::TextUnformatted(utf8(points[i]).c_str());
    ImGui::PopFont();
    ImGui::SameLine();
    Fonts::push(Fonts::text, metrics::font_small);
    // %04X pads the code to four hex digits, so 0xE01 reads 0E01. It is drawn in the style's
    // resize-grip colour.
    ImGui::TextColored(ImGui::GetStyle().Colors[ImGuiCol_ResizeGrip], "%04X", points[i]);
    ImGui::PopFont();
  }
  // The icon font has no space: icons of a row are placed, never spaced by text.
  Fonts::push(Fonts::icons, metrics::font_icon_small);
  // Small icons are placed by column the same way, with a gap of pad after each icon.
  const float small_cell = metrics::font_icon_small + metrics::pad;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i % small_icons_per_row != 0)
      ImGui::SameLine(static_cast<float>(i % small_icons_per_row) * small_cell + metrics::pad);
    ImGui::TextUnformatted(utf8(points[i]).c_str());
  }
  ImGui::PopFont();
}

void colours(int t) {
  struct pair_row_t {
    const char* name;
    ImVec4 colour;
  };
  const pair_row_t rows[] = {
      {"blue", theme::blue[t]},     {"green", theme::green[t]},        {"red", theme::red[t]},
      {"yellow", theme::yellow[t]}, {"bg", theme::background[t]},      {"text", theme::text[t]},
      {"grey1", theme::grey1[t]},   {"black", theme::black[t]},        {"grey2", theme::grey2[t]},
      {"orange", theme::orange},    {"orange_dk", theme::orange_dark},
  };
  // Each swatch is a square of button height, and entries sit 3.2 sides apart, leaving room for
  // the name beside the square.
  const float side = metrics::button_height;
  const float width = 3.2f * side;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  Fonts::push(Fonts::text, metrics::font_small);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (i != 0) ImGui::SameLine(static_cast<float>(i) * width + metrics::pad);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    draw->AddRectFilled(p, ImVec2(p.x + side, p.y + side), ImGui::ColorConvertFloat4ToU32(rows[i].colour));
    // The grey2 outline keeps a swatch's edge visible even where its colour matches the
    // background, as for bg.
    draw->AddRect(p, ImVec2(p.x + side, p.y + side), ImGui::ColorConvertFloat4ToU32(theme::grey2[t]));
    // Draw-list shapes do not move the cursor; the dummy takes the square's room so the name
    // follows it.
    ImGui::Dummy(ImVec2(side, side));
    ImGui::SameLine();
    ImGui::TextUnformatted(rows[i].name);
  }
  ImGui::PopFont();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The ramp spans the eleven entry widths of the row above, split into 200 equal strips.
  const float ramp_width = 11 * width;
  const float step = ramp_width / ramp_steps;
  // Adjacent gradients share their edge colours: no seams where alpha is low.
  auto ramp_at = [t](int i) { return ImGui::ColorConvertFloat4ToU32(theme::ramp(i * 1.1f / ramp_steps - 0.05f, t)); };
  // ramp_at maps step i to i*1.1/200 - 0.05, so the strips run from -0.05 to 1.05: step 100 is 0.5
  // and step 200 is 1.05.
  for (int i = 0; i < ramp_steps; ++i) {
    const ImU32 left = ramp_at(i);
    const ImU32 right = ramp_at(i + 1);
    draw->AddRectFilledMultiColor(ImVec2(p.x + i * step, p.y), ImVec2(p.x + (i + 1) * step, p.y + side), left, right,
                                  right, left);
  }
  // Reserves the ramp's area, which the draw-list strips alone do not take up.
  ImGui::Dummy(ImVec2(ramp_width, side));
}

void draw_specimen(int t, const std::vector<unsigned>& icons) {
  const ImGuiViewport* view = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(view->Pos);
  ImGui::SetNextWindowSize(view->Size);
  // One undecorated window covers the whole viewport and keeps no saved settings between runs.
  ImGui::Begin("specimen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  Fonts::push(Fonts::text, metrics::font_text);
  // The header names the theme, the server's DPI and the resulting scale, so each picture records
  // the conditions it was drawn under.
  ImGui::Text("%s theme, %u DPI, scale %.2f", t == 0 ? "dark" : "light", Platform::last_dpi, Platform::dpi_scale);
  ImGui::PopFont();
  heading("Families and sizes");
  font_lines();
  heading("Icons");
  icon_grid(icons);
  heading("Colour pairs and ramp");
  colours(t);
  ImGui::End();
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::test::run_shot_program(argc, argv, "specimen", [](const std::string& prefix) {
    // The icon points are gathered once and shared by both themes' shots.
    const auto icons = icon_points();
    auto draw = [&](int t) { draw_specimen(t, icons); };
    return ombrix::test::shoot(0, draw, prefix + "_dark.png") && ombrix::test::shoot(1, draw, prefix + "_light.png");
  });
}
