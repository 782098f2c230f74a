// A specimen of the window's type and colours, drawn through the real
// platform window, fonts and themes: every family and size with Δ • → and
// superscripts, every icon at both sizes, the colour pairs and the ramp.
//
//   selkar_specimen OUT_PREFIX   writes OUT_PREFIX_dark.png and OUT_PREFIX_light.png
//
// Needs an X server (DISPLAY); the DPI is the server's Xft.dpi. Runs under a
// temporary HOME of its own.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <cairo.h>
#include <imgui.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/theme.h"

namespace {

namespace fs = std::filesystem;
using selkar::Fonts;
using selkar::Platform;
namespace metrics = selkar::metrics;
namespace theme = selkar::theme;

constexpr int frames_per_shot = 3;
constexpr int icons_per_row = 16;
constexpr int small_icons_per_row = 40;
constexpr int ramp_steps = 200;
constexpr const char* sample = "AaBbQqWw 0123 Δt • a → b  x⁰ x⁴ x⁵ x⁶ x⁷ x⁸ x⁹ x⁺ x⁻  ÄÖÜ éñ ©±µ";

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
  const float cell = metrics::font_icon + 4 * metrics::font_small;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i % icons_per_row != 0) ImGui::SameLine(static_cast<float>(i % icons_per_row) * cell + metrics::pad);
    Fonts::push(Fonts::icons, metrics::font_icon);
    ImGui::TextUnformatted(utf8(points[i]).c_str());
    ImGui::PopFont();
    ImGui::SameLine();
    Fonts::push(Fonts::text, metrics::font_small);
    ImGui::TextColored(ImGui::GetStyle().Colors[ImGuiCol_ResizeGrip], "%04X", points[i]);
    ImGui::PopFont();
  }
  // The icon font has no space: icons of a row are placed, never spaced by text.
  Fonts::push(Fonts::icons, metrics::font_icon_small);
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
  const float side = metrics::button_height;
  const float width = 3.2f * side;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  Fonts::push(Fonts::text, metrics::font_small);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (i != 0) ImGui::SameLine(static_cast<float>(i) * width + metrics::pad);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    draw->AddRectFilled(p, ImVec2(p.x + side, p.y + side), ImGui::ColorConvertFloat4ToU32(rows[i].colour));
    draw->AddRect(p, ImVec2(p.x + side, p.y + side), ImGui::ColorConvertFloat4ToU32(theme::grey2[t]));
    ImGui::Dummy(ImVec2(side, side));
    ImGui::SameLine();
    ImGui::TextUnformatted(rows[i].name);
  }
  ImGui::PopFont();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float ramp_width = 11 * width;
  const float step = ramp_width / ramp_steps;
  // Adjacent gradients share their edge colours: no seams where alpha is low.
  auto ramp_at = [t](int i) { return ImGui::ColorConvertFloat4ToU32(theme::ramp(i * 1.1f / ramp_steps - 0.05f, t)); };
  for (int i = 0; i < ramp_steps; ++i) {
    const ImU32 left = ramp_at(i);
    const ImU32 right = ramp_at(i + 1);
    draw->AddRectFilledMultiColor(ImVec2(p.x + i * step, p.y), ImVec2(p.x + (i + 1) * step, p.y + side), left, right,
                                  right, left);
  }
  ImGui::Dummy(ImVec2(ramp_width, side));
}

void draw_specimen(int t, const std::vector<unsigned>& icons) {
  const ImGuiViewport* view = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(view->Pos);
  ImGui::SetNextWindowSize(view->Size);
  ImGui::Begin("specimen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  Fonts::push(Fonts::text, metrics::font_text);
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

bool write_png(const std::string& path) {
  int w = 0;
  int h = 0;
  glfwGetFramebufferSize(Platform::window, &w, &h);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  for (int y = 0; y < h; ++y) {
    std::copy_n(&pixels[static_cast<std::size_t>(h - 1 - y) * w * 4], static_cast<std::size_t>(w) * 4,
                data + static_cast<std::ptrdiff_t>(y) * stride);
  }
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

bool shoot(int t, const std::vector<unsigned>& icons, const std::string& path) {
  theme::live = t;
  theme::apply();
  for (int i = 0; i < frames_per_shot; ++i) {
    glfwPollEvents();
    Platform::new_frame();
    draw_specimen(t, icons);
    ImGui::Render();
    glViewport(0, 0, Platform::width, Platform::height);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (i + 1 == frames_per_shot && !write_png(path)) return false;
    glfwSwapBuffers(Platform::window);
  }
  return true;
}

// A fresh HOME with the window size the specimen needs.
void private_home() {
  std::string pattern = (fs::temp_directory_path() / "selkar-specimen-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  setenv("HOME", pattern.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  fs::create_directories(fs::path(pattern) / ".ombrix");
  std::ofstream(fs::path(pattern) / ".ombrix" / "config.dat")
      << R"({"general": {"log": "Trace"}, "window": {"width": 1800, "height": 1000}})";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_PREFIX\n", argv[0]);
    return 2;
  }
  const std::string prefix = argv[1];
  const std::string home_before = getenv("HOME") != nullptr ? getenv("HOME") : "";
  private_home();
  try {
    trenka::init_app(argc, argv);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    Fonts::initialize();
    Platform::initialize();
    Platform::update_dpi();
    metrics::update();
    Fonts::build();
    const auto icons = icon_points();
    bool ok = shoot(0, icons, prefix + "_dark.png") && shoot(1, icons, prefix + "_light.png");
    const std::string home = getenv("HOME");
    Platform::shutdown();
    ImGui::DestroyContext();
    trenka::shut();
    std::error_code ec;
    if (home != home_before) fs::remove_all(home, ec);
    if (!ok) {
      std::fprintf(stderr, "specimen: cannot write %s_*.png\n", prefix.c_str());
      return 1;
    }
    std::printf("specimen: %s_dark.png, %s_light.png (%u DPI)\n", prefix.c_str(), prefix.c_str(), Platform::last_dpi);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "specimen: %s\n", e.what());
    return 1;
  }
}
