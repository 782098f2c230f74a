// The drag's own drop point on a real X server: drag messages sent to the
// window from a second connection, as a drag source sends them, are noted as
// they are read, by the window's poll or by any other call of GLFW that reads
// the connection, and still reach GLFW; a drop then takes the point of the
// last position before the drop message, in window coordinates.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/ui/xvfb/real_window.h"
#include "ui/shell/drag_drop_point.h"
#include "ui/shell/platform.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "tests/ui/window_ping.h"

namespace {

using selkar::Platform;
using selkar::point_2i;
namespace ping = ombrix::test::ping;

constexpr auto answer_limit = std::chrono::seconds(20);
constexpr long xdnd_version = 5;

// Where GLFW last reported the cursor: it reports each drag position so.
std::optional<point_2i> cursor_seen;

// One drag message: its kind and, for a position, the point relative to the
// window's top-left corner.
struct message_t {
  enum kind_t { enter, position, drop, leave } kind;
  point_2i at;
};

struct case_t {
  const char* name;
  std::vector<message_t> messages;
  std::optional<point_2i> dropped_at;  // in the window; nothing: the cursor's place
  point_2i cursor;                     // the last position GLFW reported
};

// The call that reads the messages off the connection and hands them to GLFW.
struct reader_t {
  const char* name;
  void (*read)();
};

class DragDropPoint : public ::testing::TestWithParam<std::tuple<case_t, reader_t>> {
 protected:
  void SetUp() override {
    window_.open();
    source_ = XOpenDisplay(nullptr);
    ASSERT_NE(source_, nullptr);
    XSelectInput(source_, DefaultRootWindow(source_), SubstructureNotifyMask);
    source_window_ = XCreateSimpleWindow(source_, DefaultRootWindow(source_), 0, 0, 1, 1, 0, 0, 0);
  }
  void TearDown() override {
    if (source_ != nullptr) XCloseDisplay(source_);
    window_.close();
    Platform::dropped.clear();
    cursor_seen.reset();
  }
  void send(Window target, const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(source_, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source_window_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(source_, target, False, NoEventMask, &e);
  }
  // Reads the window's events until it answered a ping sent after everything
  // before.
  bool read_through(void (*read)()) {
    const ping::atoms_t atoms = ping::atoms(source_);
    const long tag = ping::tag_of(++pings_);
    ping::send(source_, glfwGetX11Window(Platform::window), atoms, tag);
    return ping::wait_answer(source_, atoms, tag, std::chrono::steady_clock::now() + answer_limit,
                             std::chrono::milliseconds(5), [read] {
                               read();
                               return false;
                             });
  }

  ombrix::test::RealWindow window_;
  Display* source_ = nullptr;
  Window source_window_ = 0;
  long pings_ = 0;
};

TEST_P(DragDropPoint, TheDropTakesTheLastPositionBeforeIt) {
  const auto& [c, reader] = GetParam();
  glfwSetCursorPosCallback(Platform::window, [](GLFWwindow* w, double x, double y) {
    cursor_seen = point_2i{static_cast<int>(x), static_cast<int>(y)};
    Platform::on_cursor(w, x, y);
  });
  point_2i corner;
  glfwGetWindowPos(Platform::window, &corner.x, &corner.y);
  const Window target = glfwGetX11Window(Platform::window);
  const Atom uri_list = XInternAtom(source_, "text/uri-list", False);
  const Atom copy = XInternAtom(source_, "XdndActionCopy", False);
  for (const message_t& m : c.messages) {
    const long x = corner.x + m.at.x;
    const long y = corner.y + m.at.y;
    switch (m.kind) {
      case message_t::enter: send(target, "XdndEnter", xdnd_version << 24, static_cast<long>(uri_list), 0, 0); break;
      case message_t::position:
        send(target, "XdndPosition", 0, (x << 16) | y, CurrentTime, static_cast<long>(copy));
        break;
      case message_t::drop: send(target, "XdndDrop", 0, CurrentTime, 0, 0); break;
      case message_t::leave: send(target, "XdndLeave", 0, 0, 0, 0); break;
    }
  }
  ASSERT_TRUE(read_through(reader.read));
  // GLFW handled every message: none was taken from its queue.
  EXPECT_EQ(cursor_seen, c.cursor);

  // The source's list (which this test never sends) would bring the files.
  const char* paths[] = {"/data/run.csv"};
  Platform::on_drop(Platform::window, 1, paths);
  Platform::new_frame();
  ImGui::EndFrame();
  ASSERT_EQ(Platform::dropped.size(), 1u);
  const point_2i want = c.dropped_at.value_or(c.cursor);
  EXPECT_EQ(Platform::drop_x, static_cast<double>(want.x));
  EXPECT_EQ(Platform::drop_y, static_cast<double>(want.y));
  EXPECT_FALSE(selkar::xdnd::take_drop_point()) << "the point is taken once";
}

message_t enter() { return {message_t::enter, {}}; }
message_t position(int x, int y) { return {message_t::position, {x, y}}; }
message_t drop() { return {message_t::drop, {}}; }
message_t leave() { return {message_t::leave, {}}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, DragDropPoint,
    ::testing::Combine(
        ::testing::Values(
            case_t{"LastPositionBeforeTheDrop",
                   {enter(), position(40, 30), position(700, 450), drop()},
                   point_2i{700, 450},
                   {700, 450}},
            // Positions after the drop message (a source that misbehaves) move the
            // cursor but not the drop.
            case_t{"PositionAfterTheDropMovesOnlyTheCursor",
                   {enter(), position(120, 80), drop(), position(500, 300)},
                   point_2i{120, 80},
                   {500, 300}},
            // Without a drop message, the drop goes by the cursor, as GLFW left it.
            case_t{"NoDropMessageGoesByTheCursor", {enter(), position(200, 100)}, std::nullopt, {200, 100}},
            case_t{"ALeftDragGoesByTheCursor", {enter(), position(200, 100), leave(), drop()}, std::nullopt, {200, 100}}),
        // The main loop's poll, and a wait for events: the messages are noted
        // whichever call reads them, also one that reads and handles them at
        // once.
        ::testing::Values(reader_t{"Poll", [] { Platform::poll_events(); }},
                          reader_t{"Wait", [] { glfwWaitEventsTimeout(0.001); }})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
