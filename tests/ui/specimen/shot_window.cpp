/*
 * Produces the PNG pictures of the picture programs. run_shot_program sets up a private HOME, the
 * base library, an ImGui context, the platform window, DPI, metrics and fonts, then hands the
 * output prefix to the caller's callback. Inside it, each shoot call switches the live theme and
 * draws frames_per_shot frames through the OpenGL backend. The last back buffer is read into a
 * cairo image and written as PNG, then the program tears everything down and deletes the private
 * HOME.
 */
#include "tests/ui/specimen/shot_window.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <cairo.h>
#include <imgui.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/services/app.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/theme.h"

namespace ombrix::test {
namespace {

namespace fs = std::filesystem;
using selkar::Platform;

// Only the last of these frames is read back; the earlier ones are drawn and swapped as usual.
constexpr int frames_per_shot = 3;

bool write_png(const std::string& path) {
  int w = 0;
  int h = 0;
  glfwGetFramebufferSize(Platform::window, &w, &h);
  // RGB24 keeps 32 bits per pixel in native order, which on little-endian machines is B, G, R, X.
  // That matches GL_BGRA bytes, so pixels copy without conversion.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  // Flushed before get_data, as cairo requires before pixels are touched directly; mark_dirty
  // below tells it they changed.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
  // Alignment 1 packs rows tightly, matching the w*4 bytes per row that pixels is sized for.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The back buffer still holds the frame just rendered, because shoot swaps only after write_png.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL rows run bottom-up, so image row y takes GL row h-1-y; with h = 1000, row 0 comes from
  // row 999. Each copy goes to y*stride, because cairo may pad rows beyond w*4.
  for (int y = 0; y < h; ++y) {
    std::copy_n(&pixels[static_cast<std::size_t>(h - 1 - y) * w * 4], static_cast<std::size_t>(w) * 4,
                data + static_cast<std::ptrdiff_t>(y) * stride);
  }
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// A fresh HOME with the window size the pictures need.
void private_home(const char* name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  // mkdtemp fills in the trailing XXXXXX in place, hence the mutable string. On failure HOME is
  // left as it was.
  if (mkdtemp(pattern.data()) == nullptr) return;
  setenv("HOME", pattern.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  fs::create_directories(fs::path(pattern) / ".ombrix");
  // Asks for trace logging and an 1800 by 1000 window, the size the pictures are drawn at.
  std::ofstream(fs::path(pattern) / ".ombrix" / "config.dat")
      << R"({"general": {"log": "Trace"}, "window": {"width": 1800, "height": 1000}})";
}

}  // namespace

bool shoot(int t, const draw_fn& draw, const std::string& path) {
  selkar::theme::live = t;
  selkar::theme::apply();
  for (int i = 0; i < frames_per_shot; ++i) {
    glfwPollEvents();
    Platform::new_frame();
    draw(t);
    ImGui::Render();
    glViewport(0, 0, Platform::width, Platform::height);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // The clear colour is the theme's window background, so any area no window covers matches the
    // theme.
    glClearColor(bg.x, bg.y, bg.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (i + 1 == frames_per_shot && !write_png(path)) return false;
    glfwSwapBuffers(Platform::window);
  }
  return true;
}

int run_shot_program(int argc, char** argv, const char* name, const std::function<bool(const std::string&)>& shots) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_PREFIX\n", argv[0]);
    return 2;
  }
  const std::string prefix = argv[1];
  const std::string home_before = getenv("HOME") != nullptr ? getenv("HOME") : "";
  private_home(name);
  try {
    trenka::init_app(argc, argv);
    ImGui::CreateContext();
    // A null IniFilename stops ImGui from reading or writing an ini file.
    ImGui::GetIO().IniFilename = nullptr;
    selkar::Fonts::initialize();
    Platform::initialize();
    Platform::update_dpi();
    selkar::metrics::update();
    selkar::Fonts::build();
    const bool ok = shots(prefix);
    // HOME is read after the shots, since private_home set it; this is the folder removed below.
    const std::string home = getenv("HOME");
    Platform::shutdown();
    ImGui::DestroyContext();
    trenka::shut();
    std::error_code ec;
    // Only a HOME that private_home replaced is deleted. After a failed mkdtemp it equals
    // home_before, and nothing is removed.
    if (home != home_before) fs::remove_all(home, ec);
    if (!ok) {
      std::fprintf(stderr, "%s: cannot write %s_*.png\n", name, prefix.c_str());
      return 1;
    }
    std::printf("%s: %s_dark.png, %s_light.png (%u DPI)\n", name, prefix.c_str(), prefix.c_str(), Platform::last_dpi);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace ombrix::test
