// The copy entries of the data tree's context menus on a real X server: the
// texts reach the X11 clipboard (read back with xclip while the window
// answers), and both find the series when run with the module.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "platform/os/child_process.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/xvfb/real_window.h"
#include "ui/shell/platform.h"
#include "ui/workspace/node_actions.h"

namespace {

using selkar::Platform;
namespace tb4 = selkar::tb4;

// Checks that the data tree's copy entries put their texts on the X11 clipboard and that both
// texts find the same series in Python. Each copy is read back by xclip on a background task while
// this thread keeps reading GLFW's events, so the window can answer the selection request. A
// Python script then evaluates both texts against the example flight container.
class NodeClipboard : public ::testing::Test {
 protected:
  void SetUp() override { window_.open(false); }
  void TearDown() override { window_.close(); }

  // The clipboard as xclip reads it; the window answers the request meanwhile.
  static std::string read_clipboard() {
    // xclip runs on another thread because the window owning the clipboard answers only while this
    // thread reads its events; waiting on xclip here would leave its request unanswered.
    auto reading = std::async(std::launch::async, [] {
      return ombrix::os::run_and_collect("xclip", {"-o", "-selection", "clipboard"});
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The pump stops when xclip ends or after 10 s; after a timeout, get() still waits for xclip
    // to end.
    while (reading.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until) {
      glfwWaitEventsTimeout(0.01);
    }
    const auto result = reading.get();
    EXPECT_EQ(result.failed_step, nullptr);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
  }

  ombrix::test::RealWindow window_;
};

TEST_F(NodeClipboard, CopiedNamesFindTheSeries) {
  ASSERT_NE(Platform::window, nullptr);
  tb4::Node row("flight.Airspeed__m_s_", "Airspeed__m_s_", "Airspeed [m/s]", "flight", "TimeSeries", 0x81);
  row.on_menu_copy_specific();
  const std::string specific = read_clipboard();
  EXPECT_EQ(specific, "flight.Airspeed__m_s_");
  row.on_menu_copy_generic();
  const std::string generic = read_clipboard();
  // The C++ literal holds two backslashes before each bracket, so the copied text is
  // find('^Airspeed \\[m/s\\]$') and Python passes \[ to the pattern, matching the literal
  // brackets of the name.
  EXPECT_EQ(generic, "ombrix.find('^Airspeed \\\\[m/s\\\\]$')");

  const auto folder = ombrix::test::scratch_dir("node_clipboard");
  ombrix::test::write_file(folder / "check.py",
                           "import sys\n"
                           "sys.path.insert(0, sys.argv[1])\n"
                           "import ombrix\n"
                           "flight = ombrix.Container(path=sys.argv[2])\n"
                           "a = eval(sys.argv[3])\n"
                           "b = eval(sys.argv[4])\n"
                           "assert a is b and a.get_full_name() == 'Airspeed [m/s]', (a, b)\n"
                           "print('found')\n");
  // The script receives its import directory, the CSV to open and the two copied texts, in that
  // order.
  const auto run = ombrix::os::run_and_collect(
      OMBRIX_PYTHON, {(folder / "check.py").string(), OMBRIX_BIN_DIR,
                      (ombrix::test::source_dir() / "examples" / "flight.csv").string(), specific, generic});
  ASSERT_EQ(run.failed_step, nullptr);
  EXPECT_EQ(run.output, "found\n");
}

}  // namespace
