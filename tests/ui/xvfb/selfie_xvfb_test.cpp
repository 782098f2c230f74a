// Screenshots of a real window (Xvfb, Mesa's software OpenGL): the app_selfie
// message asks, the next rendered frame reads the back buffer and writes the
// file; the files are decoded and a theme pixel probed.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/services/ilc.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/xvfb/real_window.h"
#include "ui/shell/messenger.h"
#include "ui/shell/platform.h"
#include "ui/shell/screenshot.h"
#include "ui/shell/status.h"
#include "ui/shell/theme.h"

namespace {

namespace ilc = trenka::ilc;
using selkar::Platform;
using selkar::Status;

// Each test gets a real window with fonts, DPI and metrics built, theme 0 applied and an empty
// status, and TearDown closes it all again, so nothing from one case leaks into the next.
class Selfie : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.open();
    selkar::theme::live = 0;
    selkar::theme::apply();
    Status::clear();
  }
  void TearDown() override { window_.close(); }
  // One frame as the main window renders it: the capture sits between Render
  // and the swap.
  static void render_frame() {
    Platform::new_frame();
    ImGui::Render();
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glViewport(0, 0, Platform::width, Platform::height);
    glClearColor(bg.x, bg.y, bg.z, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    selkar::screenshot::after_render();
    glfwSwapBuffers(Platform::window);
  }
  // Builds an app_selfie message whose misc record carries the target path under the key
  // djb2("path"); dispatching only queues the request, and the file is written on the next
  // rendered frame.
  static void ask(const std::filesystem::path &path) {
    auto m = std::make_shared<ilc::msgdata_t>();
    m->id = ilc::id::app_selfie;
    auto record = std::make_shared<ilc::dto_misc_t>();
    record->key = ilc::djb2("path");
    ilc::copy_text(record->text, path.string());
    m->data = record;
    selkar::messenger.dispatch(m);
  }

  ombrix::test::RealWindow window_;
};

struct format_case_t {
  const char *file;
  int tolerance;  // JPEG is lossy
};

class SelfieFormats : public Selfie, public ::testing::WithParamInterface<format_case_t> {};

TEST_P(SelfieFormats, WritesTheClientAreaWithTheThemeBackground) {
  const auto path = ombrix::test::scratch_dir("selfie") / GetParam().file;
  // Removes any file left by an earlier run, so that a stale image cannot pass the load and size
  // checks below.
  std::filesystem::remove(path);
  ask(path);
  // The request must still be waiting here: nothing is written until render_frame runs the
  // capture.
  ASSERT_TRUE(selkar::screenshot::pending());
  render_frame();
  EXPECT_FALSE(selkar::screenshot::pending());
  EXPECT_EQ(Status::kind(), Status::kind_t::done);
  EXPECT_EQ(Status::text(), "Screenshot saved to " + path.string() + ".");
  int w = 0, h = 0, n = 0;
  unsigned char *pixels = stbi_load(path.string().c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, Platform::width);
  EXPECT_EQ(h, Platform::height);
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  // The expected red value on a 0–255 scale; for example, bg.x = 0.1 gives lround(25.5) = 26.
  const int want = static_cast<int>(std::lround(bg.x * 255.0f));
  EXPECT_LT(want, 64) << "dark theme";
  // Byte offset of the centre pixel, at row h/2 and column w/2 with four bytes each; for 800x600
  // that is (300*800 + 400)*4 = 961600. The size_t cast keeps large images from overflowing int.
  const unsigned char *probe = pixels + (static_cast<std::size_t>(h / 2) * w + w / 2) * 4;
  EXPECT_NEAR(probe[0], want, GetParam().tolerance);
  // The clear uses alpha 0, yet the saved file must be fully opaque at the probe.
  EXPECT_EQ(probe[3], 255);
  stbi_image_free(pixels);
}

// The name generator drops the five characters of "shot.", so the cases are named png, bmp and
// jpeg.
INSTANTIATE_TEST_SUITE_P(Cases, SelfieFormats,
                         ::testing::Values(format_case_t{"shot.png", 0}, format_case_t{"shot.bmp", 0},
                                           format_case_t{"shot.jpeg", 3}),
                         [](const auto &info) { return std::string(info.param.file).substr(5); });

// The ".jpg" extension is refused when the request arrives: nothing is queued and the failure
// shows at once. The frame after it must still write no file.
TEST_F(Selfie, JpgIsNotAKnownFormat) {
  const auto path = ombrix::test::scratch_dir("selfie") / "shot.jpg";
  ask(path);
  EXPECT_FALSE(selkar::screenshot::pending());
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  EXPECT_EQ(Status::text(), "Format not compatible.");
  render_frame();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// This request is accepted and queued, so the failure is reported only after the frame tries to
// write the file.
TEST_F(Selfie, AnUnwritableFileIsReported) {
  ask("/nonexistent-folder/shot.png");
  render_frame();
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  EXPECT_EQ(Status::text(), "Error saving screenshot to file.");
}

struct several_case_t {
  const char *name;
  std::vector<const char *> files;  // "" stands for a folder that does not exist
  std::vector<bool> written;
};

class SelfieSeveral : public Selfie, public ::testing::WithParamInterface<several_case_t> {};

// Requests made before one frame are all taken from it, in order, each with
// its own status line.
TEST_P(SelfieSeveral, EveryRequestIsWrittenAndReportedInOrder) {
  const auto folder = ombrix::test::scratch_dir("selfie_several");
  std::vector<std::filesystem::path> paths;
  std::vector<std::string> want;
  for (std::size_t i = 0; i < GetParam().files.size(); ++i) {
    const std::string file = GetParam().files[i];
    // An empty entry is mapped to a path in a folder that does not exist, which must fail without
    // stopping the requests after it.
    const auto path = file.empty() ? std::filesystem::path("/nonexistent-folder/shot.png") : folder / file;
    std::filesystem::remove(path);
    paths.push_back(path);
    // Expectations are kept as log lines with the "Status: " prefix, in request order, so they can
    // be compared with the captured log.
    want.push_back(GetParam().written[i] ? "Status: Screenshot saved to " + path.string() + "."
                                         : "Status: Error saving screenshot to file.");
  }
  // All requests are queued before a single frame, which must serve every one of them.
  for (const auto &path : paths) ask(path);
  render_frame();
  EXPECT_FALSE(selkar::screenshot::pending());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // In same_file_twice, the second write replaces the first, and both must exist and be reported
    // as saved.
    EXPECT_EQ(std::filesystem::exists(paths[i]), GetParam().written[i]) << paths[i];
    if (!GetParam().written[i]) continue;
    int w = 0, h = 0, n = 0;
    unsigned char *pixels = stbi_load(paths[i].string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr) << paths[i] << ": " << stbi_failure_reason();
    EXPECT_EQ(w, Platform::width);
    EXPECT_EQ(h, Platform::height);
    stbi_image_free(pixels);
  }
  std::vector<std::string> reported;
  // rfind with position 0 is a prefix test: only status lines are kept, in the order they were
  // logged.
  for (const std::string &message : window_.log().messages()) {
    if (message.rfind("Status: ", 0) == 0) reported.push_back(message);
  }
  EXPECT_EQ(reported, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelfieSeveral,
    ::testing::Values(several_case_t{"three", {"m1.png", "m2.png", "m3.bmp"}, {true, true, true}},
                      several_case_t{"same_file_twice", {"m1.png", "m1.png"}, {true, true}},
                      several_case_t{"one_fails_between", {"m1.png", "", "m3.jpeg"}, {true, false, true}}),
    [](const auto &info) { return std::string(info.param.name); });

struct window_case_t {
  const char *key;
  int value;
  bool width_changes;
  bool height_changes;
};

class WindowKeys : public Selfie, public ::testing::WithParamInterface<window_case_t> {};

// Sizes of 200 or less would leave the window unusable: they are ignored.
TEST_P(WindowKeys, SetTheSizeAboveTheLimit) {
  // The sizes before the message, for the cases where the size must stay unchanged.
  const int w = Platform::width, h = Platform::height;
  auto record = std::make_shared<ilc::dto_misc_t>();
  record->key = ilc::djb2(GetParam().key);
  record->arg[0] = var_t(GetParam().value);
  auto m = std::make_shared<ilc::msgdata_t>();
  m->id = ilc::id::app_info;
  m->data = record;
  selkar::messenger.dispatch(m);
  // Runs up to twenty 10 ms event waits, so the X server's resize reaches the window before the
  // sizes are read.
  for (int i = 0; i < 20; ++i) glfwWaitEventsTimeout(0.01);
  EXPECT_EQ(Platform::width, GetParam().width_changes ? GetParam().value : w);
  EXPECT_EQ(Platform::height, GetParam().height_changes ? GetParam().value : h);
  EXPECT_TRUE(Platform::usable);
}

// 200 sits exactly at the limit and is ignored, like 0 and -5; only 800 and 640 change their side.
INSTANTIATE_TEST_SUITE_P(Cases, WindowKeys,
                         ::testing::Values(window_case_t{"win.width", 800, true, false},
                                           window_case_t{"win.height", 640, false, true},
                                           window_case_t{"win.width", 200, false, false},
                                           window_case_t{"win.height", 0, false, false},
                                           window_case_t{"win.width", -5, false, false}));

// The exit message must set GLFW's close flag during dispatch itself, before any further frame or
// event wait.
TEST_F(Selfie, ExitClosesTheWindowAfterThisTurn) {
  EXPECT_FALSE(glfwWindowShouldClose(Platform::window));
  auto m = std::make_shared<ilc::msgdata_t>();
  m->id = ilc::id::app_exit;
  m->data = std::make_shared<ilc::dto_exit_t>();
  selkar::messenger.dispatch(m);
  EXPECT_TRUE(glfwWindowShouldClose(Platform::window));
}

}  // namespace
