// The platform window on a real X server (Xvfb, Mesa's software OpenGL, no
// window manager): size clamp and centring, usability, restore, input to
// ImGui, a throwing resize hook, drops. Runs its own Xvfb at 1920x1080.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>

#include "base/services/config.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/xvfb/xvfb_server.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"

namespace ombrix::test {
void install_temp_home_listener();
}

namespace {

using ombrix::test::LogCapture;
using selkar::frames_to_draw;
using selkar::Platform;

constexpr int event_polls = 200;

// The window and back ends of one test, on the process's X server.
class WindowTest : public ::testing::Test {
 protected:
  void open(const std::string& settings = "") {
    log_ = std::make_unique<LogCapture>();
    // After the log started: the window settings replace the log level's file.
    if (!settings.empty()) ombrix::test::write_file(ombrix::test::home() / ".ombrix" / "config.dat", settings);
    context_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    Platform::resize_hook = [] {};
    Platform::initialize();
    Platform::update_dpi();
    selkar::metrics::update();
    selkar::Fonts::build();
  }
  void TearDown() override {
    if (Platform::window != nullptr) Platform::shutdown();
    selkar::Fonts::reset();
    if (context_ != nullptr) ImGui::DestroyContext(context_);
    log_.reset();
    Platform::resize_hook = nullptr;
    Platform::usable = true;
    Platform::last_dpi = 0xFFFF;
    Platform::dpi_scale = 1.0;
  }
  // One rendered frame through the real back ends.
  static void render_frame() {
    Platform::new_frame();
    ImGui::Begin("probe");
    ImGui::Text("probe");
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, Platform::width, Platform::height);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(Platform::window);
  }
  // Polls until GLFW reports the size (no window manager: it comes at once).
  static bool resize_to(int w, int h) {
    glfwSetWindowSize(Platform::window, w, h);
    for (int i = 0; i < event_polls; ++i) {
      glfwWaitEventsTimeout(0.01);
      if (Platform::width == w && Platform::height == h) return true;
    }
    return false;
  }

  std::unique_ptr<LogCapture> log_;
  ImGuiContext* context_ = nullptr;
};

TEST_F(WindowTest, OpensOnMesaAndRendersFrames) {
  open();
  ASSERT_NE(Platform::window, nullptr);
  const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  EXPECT_TRUE(vendor.find("Mesa") != std::string::npos || renderer.find("llvmpipe") != std::string::npos)
      << vendor << " / " << renderer;
  for (int i = 0; i < 3; ++i) render_frame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(log_->count("Platform initialized successfully"), 1);
  EXPECT_EQ(log_->count("GLFW: Creating window [start]"), 1);
  EXPECT_EQ(log_->count("Platform.initialize [leave]"), 1);
  EXPECT_EQ(Platform::last_dpi, 96u);
}

struct geometry_case {
  const char* name;
  const char* settings;  // empty: no settings file (1600 x 900)
  int w, h, x, y;
};

const geometry_case geometry_cases[] = {
    {"defaults", "", 1600, 900, 160, 90},
    {"too_large", R"({"window": {"width": 3000, "height": 2000}})", 1920, 980, 0, 50},
    {"too_small", R"({"window": {"width": 300, "height": 100}})", 600, 480, 660, 300},
};

class Geometry : public WindowTest, public ::testing::WithParamInterface<geometry_case> {};

TEST_P(Geometry, ClampedAndCentredOnTheScreen) {
  const auto& c = GetParam();
  open(c.settings);
  int w = 0, h = 0, x = -1, y = -1;
  glfwGetWindowSize(Platform::window, &w, &h);
  glfwGetWindowPos(Platform::window, &x, &y);
  EXPECT_EQ(w, c.w);
  EXPECT_EQ(h, c.h);
  EXPECT_EQ(Platform::width, c.w);
  EXPECT_EQ(Platform::height, c.h);
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, Geometry, ::testing::ValuesIn(geometry_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, SmallSidesMakeTheWindowUnusable) {
  open();
  ASSERT_TRUE(resize_to(200, 400));
  EXPECT_FALSE(Platform::usable);
  ASSERT_TRUE(resize_to(201, 201));
  EXPECT_TRUE(Platform::usable);
}

TEST_F(WindowTest, ShutdownStoresTheLastSize) {
  open();
  ASSERT_TRUE(resize_to(900, 700));
  Platform::shutdown();
  EXPECT_EQ(static_cast<int>(trenka::config::get("window", "width")), 900);
  EXPECT_EQ(static_cast<int>(trenka::config::get("window", "height")), 700);
  EXPECT_EQ(static_cast<int>(trenka::config::get("window", "maximized")), 0);
}

TEST_F(WindowTest, ARestoreRaisesAtLeastTwentyFrames) {
  open();
  frames_to_draw = 0;
  Platform::on_iconify(Platform::window, 1);
  EXPECT_FALSE(Platform::usable);
  Platform::on_iconify(Platform::window, 0);
  EXPECT_TRUE(Platform::usable);
  EXPECT_GE(frames_to_draw.load(), 20);
}

TEST_F(WindowTest, KeysAndButtonsReachImGui) {
  open();
  render_frame();
  frames_to_draw = 0;
  Platform::on_key(Platform::window, GLFW_KEY_A, 0, GLFW_PRESS, 0);
  EXPECT_EQ(frames_to_draw.load(), 20);
  EXPECT_TRUE(ImGui::GetIO().KeysDown[GLFW_KEY_A]);
  frames_to_draw = 0;
  Platform::on_mouse_button(Platform::window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  EXPECT_EQ(frames_to_draw.load(), 2);
  render_frame();
  EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
  Platform::on_key(Platform::window, GLFW_KEY_A, 0, GLFW_RELEASE, 0);
  EXPECT_FALSE(ImGui::GetIO().KeysDown[GLFW_KEY_A]);
}

TEST_F(WindowTest, AThrowingResizeHookIsOnlyLogged) {
  open();
  Platform::resize_hook = [] { throw std::runtime_error("scale failed"); };
  ASSERT_TRUE(resize_to(1000, 700));
  EXPECT_EQ(log_->count("scale failed"), 1);
  render_frame();
  EXPECT_TRUE(Platform::usable);
}

TEST_F(WindowTest, DroppedPathsAreTakenOnceInOrderUnchanged) {
  open();
  const char* paths[] = {"/home/u/data/flight 1.csv", "/home/u/back\\slash.mat", "/tmp/ü/x.h5"};
  Platform::on_drop(Platform::window, 3, paths);
  std::vector<std::string> taken;
  Platform::take_dropped([&](const std::filesystem::path& p) { taken.push_back(p.string()); });
  Platform::take_dropped([&](const std::filesystem::path& p) { taken.push_back(p.string()); });
  EXPECT_EQ(taken, (std::vector<std::string>{paths[0], paths[1], paths[2]}));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ombrix::test::install_temp_home_listener();
  // Test listing (ctest discovery) needs no server.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  ombrix::test::XvfbServer server;
  return RUN_ALL_TESTS();
}
