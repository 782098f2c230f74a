// The platform window on a real X server (Xvfb, Mesa's software OpenGL, no
// window manager): size clamp and centring, usability, restore, input to
// ImGui and typing into the Python input box, a throwing resize hook, drops.
// Runs its own Xvfb at 1920x1080.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/services/config.h"
#include "tests/support/case_name.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/xvfb/real_window.h"
#include "tests/ui/xvfb/xvfb_server.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/workspace/python_input.h"

namespace ombrix::test {
void install_temp_home_listener();
}

namespace {

using selkar::frames_to_draw;
using selkar::Platform;

constexpr int event_polls = 200;

// The window and back ends of one test, on the process's X server.
class WindowTest : public ::testing::Test {
 protected:
  void open(const std::string& settings = "") {
    window_.start_log();
    // After the log started: the window settings replace the log level's file.
    if (!settings.empty()) ombrix::test::write_file(ombrix::test::home() / ".ombrix" / "config.dat", settings);
    window_.open();
  }
  void TearDown() override { window_.close(); }
  // One rendered frame through the real back ends, of `body` or else a probe window.
  static void render_frame(const std::function<void()>& body = {}) {
    Platform::new_frame();
    if (body) {
      body();
    } else {
      ImGui::Begin("probe");
      ImGui::Text("probe");
      ImGui::End();
    }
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

  ombrix::test::RealWindow window_;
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
  EXPECT_EQ(window_.log().count("Platform initialized successfully"), 1);
  EXPECT_EQ(window_.log().count("GLFW: Creating window [start]"), 1);
  EXPECT_EQ(window_.log().count("Platform.initialize [leave]"), 1);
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
  frames_to_draw = 0;
  Platform::on_mouse_button(Platform::window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  EXPECT_EQ(frames_to_draw.load(), 2);
  render_frame();
  EXPECT_TRUE(ImGui::GetIO().KeysDown[GLFW_KEY_A]);
  EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
  Platform::on_key(Platform::window, GLFW_KEY_A, 0, GLFW_RELEASE, 0);
  render_frame();
  EXPECT_FALSE(ImGui::GetIO().KeysDown[GLFW_KEY_A]);
}

// Input through the callbacks installed on the window, each transition seen
// by a frame of its own whatever the frames' pace.
struct input_t {
  enum kind_t { key, button, character, frame, clock, cursor, motion, drop } kind;
  // key, button, code point; clock: milliseconds the clock jumps; cursor
  // (pointer warped) and motion (the window's motion event): x = y; drop:
  // that many files dropped
  int code = 0;
  int action = 0;  // GLFW_PRESS / GLFW_RELEASE
  int mods = 0;
};

input_t press(int key, int mods = 0) { return {input_t::key, key, GLFW_PRESS, mods}; }
input_t release(int key, int mods = 0) { return {input_t::key, key, GLFW_RELEASE, mods}; }
input_t click_down(int mods = 0) { return {input_t::button, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, mods}; }
input_t click_up(int mods = 0) { return {input_t::button, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, mods}; }
input_t typed(char c) { return {input_t::character, c}; }
// A frame runs here (the frames after the last event need no marker).
const input_t frame{input_t::frame};
// The cursor moves to (at, at) in the window.
input_t cursor_to(int at) { return {input_t::cursor, at}; }
// A motion event of the window to (at, at), the pointer itself left alone.
input_t motion_to(int at) { return {input_t::motion, at}; }
// The frame the events fell into lasted this long.
input_t long_frame(int ms) { return {input_t::clock, ms}; }
// Files dropped on the window ("/d/0", "/d/1", ...).
input_t drop_files(int count) { return {input_t::drop, count}; }

struct input_case {
  const char* name;
  std::vector<input_t> events;
  std::vector<std::string> frames;  // what each frame saw, until the queue is empty
};
using ombrix::test::PrintTo;

constexpr int ctrl = GLFW_MOD_CONTROL;

const input_case input_cases[] = {
    {"tap_within_one_frame", {press(GLFW_KEY_F1), release(GLFW_KEY_F1)}, {"+F1", "-F1"}},
    {"held_key", {press(GLFW_KEY_A), frame, frame, release(GLFW_KEY_A)}, {"+A", "", "-A"}},
    {"quick_chord",
     {press(GLFW_KEY_LEFT_CONTROL), press(GLFW_KEY_Z, ctrl), release(GLFW_KEY_Z, ctrl),
      release(GLFW_KEY_LEFT_CONTROL, ctrl)},
     {"+Ctrl +Z ctrl", "-Z ctrl", "-Ctrl"}},
    {"chord_after_modifier_release",
     {press(GLFW_KEY_LEFT_CONTROL), release(GLFW_KEY_LEFT_CONTROL, ctrl), press(GLFW_KEY_Z), release(GLFW_KEY_Z)},
     {"+Ctrl ctrl", "-Ctrl +Z", "-Z"}},
    {"typed_line_then_enter",
     {press(GLFW_KEY_A), typed('a'), release(GLFW_KEY_A), press(GLFW_KEY_ENTER), release(GLFW_KEY_ENTER),
      press(GLFW_KEY_B), typed('b'), release(GLFW_KEY_B)},
     {"+A", "'a' -A", "+Enter", "+B -Enter", "'b' -B"}},
    {"click_after_typing", {typed('a'), click_down(), click_up()}, {"'a'", "click", "up"}},
    {"double_click_in_one_frame",
     {click_down(), click_up(), click_down(), click_up()},
     {"click", "up", "click double", "up"}},
    {"double_click_behind_a_long_frame",
     {click_down(), frame, click_up(), click_down(), click_up(), long_frame(1200)},
     {"click", "up", "click double", "up"}},
    {"clicks_far_apart", {click_down(), click_up(), long_frame(1200), click_down(), click_up()},
     {"click", "up", "click", "up"}},
    {"click_right_after_a_move", {cursor_to(300), click_down(), click_up()}, {"", "click", "up"}},
    {"drag_where_the_motion_events_were",
     {motion_to(250), click_down(), motion_to(400), click_up()},
     {"", "click", "", "up"}},
    {"ctrl_click",
     {press(GLFW_KEY_LEFT_CONTROL), click_down(ctrl), click_up(ctrl), release(GLFW_KEY_LEFT_CONTROL, ctrl)},
     {"+Ctrl ctrl click", "ctrl up", "-Ctrl"}},
    // A drop waits for the events that came before it, and comes alone.
    {"drop_behind_a_typed_line",
     {press(GLFW_KEY_A), typed('a'), release(GLFW_KEY_A), press(GLFW_KEY_ENTER), release(GLFW_KEY_ENTER),
      drop_files(1)},
     {"+A", "'a' -A", "+Enter", "-Enter", "drop /d/0"}},
    {"drop_before_typing",
     {drop_files(2), typed('b'), press(GLFW_KEY_ENTER), release(GLFW_KEY_ENTER)},
     {"drop /d/0 /d/1", "'b'", "+Enter", "-Enter"}},
    {"drop_between_lines",
     {typed('a'), press(GLFW_KEY_ENTER), drop_files(1), release(GLFW_KEY_ENTER), typed('b')},
     {"'a'", "+Enter", "drop /d/0", "-Enter", "'b'"}},
    {"drops_in_turn", {drop_files(1), drop_files(1), click_down(), click_up()},
     {"drop /d/0", "drop /d/0", "click", "up"}},
};

class Input : public WindowTest, public ::testing::WithParamInterface<input_case> {
 protected:
  // One frame through the real back ends; what ImGui saw in it.
  static std::string seen_frame() {
    Platform::new_frame();
    const ImGuiIO& io = ImGui::GetIO();
    std::string seen;
    const auto add = [&](const std::string& part) { seen += (seen.empty() ? "" : " ") + part; };
    if (io.InputQueueCharacters.Size > 0) {
      std::string text;
      for (ImWchar c : io.InputQueueCharacters) text += static_cast<char>(c);
      add("'" + text + "'");
    }
    const std::pair<int, const char*> keys[] = {
        {GLFW_KEY_LEFT_CONTROL, "Ctrl"}, {GLFW_KEY_F1, "F1"}, {GLFW_KEY_A, "A"},
        {GLFW_KEY_B, "B"},               {GLFW_KEY_Z, "Z"},   {GLFW_KEY_ENTER, "Enter"}};
    for (const auto& [key, name] : keys) {
      if (ImGui::IsKeyReleased(key)) add(std::string("-") + name);
      if (ImGui::IsKeyPressed(key, false)) add(std::string("+") + name);
    }
    if (io.KeyCtrl) add("ctrl");
    if (ImGui::IsMouseClicked(0)) add("click");
    if (ImGui::IsMouseDoubleClicked(0)) add("double");
    if (ImGui::IsMouseReleased(0)) add("up");
    if (!Platform::dropped.empty()) {
      std::string paths = "drop";
      for (const auto& path : Platform::dropped) paths += " " + path.string();
      add(paths);
      Platform::dropped.clear();
    }
    ImGui::Begin("probe");
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(Platform::window);
    return seen;
  }
};

TEST_P(Input, EveryTransitionReachesAFrameOfItsOwn) {
  const auto& c = GetParam();
  open();
  // Cursor over the window: the back end then reports a mouse position.
  glfwSetCursorPos(Platform::window, 200, 200);
  for (int i = 0; i < 3; ++i) seen_frame();
  // The callbacks the window has, as GLFW calls them.
  const GLFWkeyfun on_key = glfwSetKeyCallback(Platform::window, nullptr);
  glfwSetKeyCallback(Platform::window, on_key);
  const GLFWmousebuttonfun on_button = glfwSetMouseButtonCallback(Platform::window, nullptr);
  glfwSetMouseButtonCallback(Platform::window, on_button);
  const GLFWcharfun on_char = glfwSetCharCallback(Platform::window, nullptr);
  glfwSetCharCallback(Platform::window, on_char);
  const GLFWcursorposfun on_cursor = glfwSetCursorPosCallback(Platform::window, nullptr);
  glfwSetCursorPosCallback(Platform::window, on_cursor);
  const GLFWdropfun on_drop = glfwSetDropCallback(Platform::window, nullptr);
  glfwSetDropCallback(Platform::window, on_drop);
  ASSERT_NE(on_cursor, nullptr);
  ASSERT_NE(on_drop, nullptr);
  ASSERT_NE(on_key, nullptr);
  ASSERT_NE(on_button, nullptr);
  ASSERT_NE(on_char, nullptr);

  std::vector<std::string> frames;
  for (const input_t& e : c.events) {
    switch (e.kind) {
      case input_t::key: on_key(Platform::window, e.code, 0, e.action, e.mods); break;
      case input_t::button: on_button(Platform::window, e.code, e.action, e.mods); break;
      case input_t::character: on_char(Platform::window, static_cast<unsigned int>(e.code)); break;
      case input_t::frame: frames.push_back(seen_frame()); break;
      case input_t::clock: glfwSetTime(glfwGetTime() + e.code / 1000.0); break;
      case input_t::cursor: glfwSetCursorPos(Platform::window, e.code, e.code); break;
      case input_t::motion: on_cursor(Platform::window, e.code, e.code); break;
      case input_t::drop: {
        std::vector<std::string> names;
        for (int i = 0; i < e.code; ++i) names.push_back("/d/" + std::to_string(i));
        std::vector<const char*> paths;
        for (const auto& name : names) paths.push_back(name.c_str());
        on_drop(Platform::window, static_cast<int>(paths.size()), paths.data());
        break;
      }
    }
  }
  for (std::size_t i = frames.size(); i < c.frames.size(); ++i) {
    frames_to_draw = 0;
    frames.push_back(seen_frame());
    // More input waiting keeps the loop drawing.
    if (Platform::input_pending() > 0) EXPECT_GE(frames_to_draw.load(), 1) << "after frame " << i;
  }
  EXPECT_EQ(Platform::input_pending(), 0u);
  EXPECT_EQ(frames, c.frames);
  EXPECT_EQ(seen_frame(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Input, ::testing::ValuesIn(input_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines typed into the Python input box, the key and character events going
// through the window's callbacks as xdotool types them (Shift held for the
// shifted characters), with the frames at different paces: each Enter hands
// over its own line, whole and in order, also when the next line's characters
// come right behind the Enter.

// One keyboard event as the window gets it, or a frame of the main loop.
struct event_t {
  enum kind_t { key, character, frame } kind;
  int code = 0;  // GLFW key or code point
  int action = 0;
  int mods = 0;
};

// The US layout's key and Shift for a printable ASCII character.
std::pair<int, bool> key_of(char c) {
  if (c >= 'a' && c <= 'z') return {GLFW_KEY_A + (c - 'a'), false};
  if (c >= 'A' && c <= 'Z') return {GLFW_KEY_A + (c - 'A'), true};
  if (c >= '0' && c <= '9') return {GLFW_KEY_0 + (c - '0'), false};
  switch (c) {
    case ' ':
      return {GLFW_KEY_SPACE, false};
    case '=':
      return {GLFW_KEY_EQUAL, false};
    case '+':
      return {GLFW_KEY_EQUAL, true};
    case '-':
      return {GLFW_KEY_MINUS, false};
    case '_':
      return {GLFW_KEY_MINUS, true};
    case '.':
      return {GLFW_KEY_PERIOD, false};
    case ',':
      return {GLFW_KEY_COMMA, false};
    case ';':
      return {GLFW_KEY_SEMICOLON, false};
    case '\'':
      return {GLFW_KEY_APOSTROPHE, false};
    case '[':
      return {GLFW_KEY_LEFT_BRACKET, false};
    case ']':
      return {GLFW_KEY_RIGHT_BRACKET, false};
    case '(':
      return {GLFW_KEY_9, true};
    case ')':
      return {GLFW_KEY_0, true};
    case '*':
      return {GLFW_KEY_8, true};
    default:
      throw std::invalid_argument(std::string("no key for '") + c + "'");
  }
}

// How the frames fall between the typed events.
enum class pace_t {
  burst,          // every event queued before the first frame (the loop was held up)
  per_event,      // a frame after every event
  per_keystroke,  // a frame after each key's press, character and release
  per_line,       // a frame after each line and its Enter
  rolled,          // all at once, each Enter let go only after the next key went down
};

// The events of `lines`, each ended by Enter, as xdotool types them.
std::vector<event_t> typed(const std::vector<std::string>& lines, pace_t pace) {
  std::vector<event_t> out;
  const auto add = [&](event_t e) {
    out.push_back(e);
    if (pace == pace_t::per_event) out.push_back({event_t::frame});
  };
  const auto stroke_done = [&] {
    if (pace == pace_t::per_keystroke) out.push_back({event_t::frame});
  };
  bool enter_held = false;
  const auto let_go_of_enter = [&] {
    if (enter_held) add({event_t::key, GLFW_KEY_ENTER, GLFW_RELEASE, 0});
    enter_held = false;
  };
  for (const std::string& line : lines) {
    for (const char c : line) {
      const auto [key, shift] = key_of(c);
      const int mods = shift ? GLFW_MOD_SHIFT : 0;
      if (shift) add({event_t::key, GLFW_KEY_LEFT_SHIFT, GLFW_PRESS, 0});
      add({event_t::key, key, GLFW_PRESS, mods});
      add({event_t::character, static_cast<unsigned char>(c)});
      let_go_of_enter();
      add({event_t::key, key, GLFW_RELEASE, mods});
      if (shift) add({event_t::key, GLFW_KEY_LEFT_SHIFT, GLFW_RELEASE, GLFW_MOD_SHIFT});
      stroke_done();
    }
    let_go_of_enter();
    add({event_t::key, GLFW_KEY_ENTER, GLFW_PRESS, 0});
    if (pace == pace_t::rolled) {
      enter_held = true;
    } else {
      add({event_t::key, GLFW_KEY_ENTER, GLFW_RELEASE, 0});
    }
    stroke_done();
    if (pace == pace_t::per_line) out.push_back({event_t::frame});
  }
  let_go_of_enter();
  return out;
}

struct typing_case_t {
  const char* name;
  pace_t pace;
  std::vector<std::string> lines;
};

const std::vector<std::string> program = {"import time; time.sleep(2); x = 5", "y = x + 1", "print(x, y)",
                                          "Seen = [x, y]"};
// Doubled letters, one-character lines and an empty line.
const std::vector<std::string> short_lines = {"pp", "q", "", "tt = 2", "r"};

const typing_case_t typing_cases[] = {
    {"program_in_one_burst", pace_t::burst, program},
    {"program_a_frame_per_event", pace_t::per_event, program},
    {"program_a_frame_per_keystroke", pace_t::per_keystroke, program},
    {"program_a_frame_per_line", pace_t::per_line, program},
    {"short_lines_in_one_burst", pace_t::burst, short_lines},
    {"short_lines_a_frame_per_keystroke", pace_t::per_keystroke, short_lines},
    {"short_lines_a_frame_per_line", pace_t::per_line, short_lines},
    {"program_with_rolled_keys", pace_t::rolled, program},
    {"short_lines_with_rolled_keys", pace_t::rolled, short_lines},
};

class Typing : public WindowTest, public ::testing::WithParamInterface<typing_case_t> {
 protected:
  void SetUp() override {
    open();
    input_.bridge = {[this](std::string_view text, bool record) { ran_.emplace_back(std::string(text), record); },
                     [](const std::filesystem::path&) {}};
  }
  void TearDown() override {
    input_.release_focus();
    WindowTest::TearDown();
  }
  // One turn of the loop through the real back ends: the window's events,
  // then a frame with the input box alone in a window.
  void frame() {
    glfwPollEvents();
    render_frame([this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(field_width + 40, 80));
      ImGui::Begin("typing", nullptr, ImGuiWindowFlags_NoDecoration);
      input_.draw(field_width);
      field_min_ = ImGui::GetItemRectMin();
      field_max_ = ImGui::GetItemRectMax();
      ImGui::End();
    });
  }
  // A click into the field, as the window's callbacks get it.
  void click_field() {
    frame();
    const double x = 0.5 * (field_min_.x + field_max_.x);
    const double y = 0.5 * (field_min_.y + field_max_.y);
    glfwSetCursorPos(Platform::window, x, y);
    Platform::on_cursor(Platform::window, x, y);
    frame();
    Platform::on_mouse_button(Platform::window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    Platform::on_mouse_button(Platform::window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    while (Platform::input_pending() > 0) frame();
    frame();
  }

  static constexpr float field_width = 500.0f;
  selkar::tb4::Input input_;
  std::vector<std::pair<std::string, bool>> ran_;
  ImVec2 field_min_;
  ImVec2 field_max_;
};

TEST_P(Typing, EachEnterHandsOverItsOwnLineWhole) {
  const auto& c = GetParam();
  click_field();
  ASSERT_EQ(Platform::focused_field, static_cast<void*>(&input_)) << "the click gave the field the keyboard";
  for (const event_t& e : typed(c.lines, c.pace)) {
    switch (e.kind) {
      case event_t::key:
        Platform::on_key(Platform::window, e.code, 0, e.action, e.mods);
        break;
      case event_t::character:
        Platform::on_char(Platform::window, static_cast<unsigned int>(e.code));
        break;
      case event_t::frame:
        frame();
        break;
    }
  }
  while (Platform::input_pending() > 0) frame();
  frame();
  std::vector<std::pair<std::string, bool>> expected;
  for (const std::string& line : c.lines) expected.emplace_back(line, true);
  EXPECT_EQ(ran_, expected);
  EXPECT_EQ(input_.line.text, "");
  EXPECT_EQ(Platform::focused_field, static_cast<void*>(&input_)) << "the field keeps the keyboard";
}

INSTANTIATE_TEST_SUITE_P(Cases, Typing, ::testing::ValuesIn(typing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AThrowingResizeHookIsOnlyLogged) {
  open();
  Platform::resize_hook = [] { throw std::runtime_error("scale failed"); };
  ASSERT_TRUE(resize_to(1000, 700));
  EXPECT_EQ(window_.log().count("scale failed"), 1);
  render_frame();
  EXPECT_TRUE(Platform::usable);
}

TEST_F(WindowTest, DroppedPathsAreTakenOnceInOrderUnchanged) {
  open();
  const char* paths[] = {"/home/u/data/flight 1.csv", "/home/u/back\\slash.mat", "/tmp/ü/x.h5"};
  Platform::on_drop(Platform::window, 3, paths);
  std::vector<std::string> taken;
  // They reach the frame whose turn in the input queue they are.
  render_frame([&] {
    Platform::take_dropped([&](const std::filesystem::path& p) { taken.push_back(p.string()); });
    Platform::take_dropped([&](const std::filesystem::path& p) { taken.push_back(p.string()); });
  });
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
