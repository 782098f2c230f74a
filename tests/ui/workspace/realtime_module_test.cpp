// The real-time dialog over the real interpreter and module: the live test
// reader plug-in in the plug-ins folder is listed, CONNECT starts its job,
// a chart of its series follows the data, and Stop Real-Time ends the
// connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/python/host.h"
#include "base/services/app.h"
#include "base/services/rtd.h"
#include "base/services/sys.h"
#include "tests/support/temp_home.h"
#include "ui/shell/app_window.h"
#include "ui/shell/python.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/popup_realtime.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace fs = std::filesystem;
namespace tb4 = selkar::tb4;

constexpr int kind_line = 6;

// The main window's turns: the online flag copied, posted work run; until
// `done` holds or the time is up.
bool turn_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    selkar::realtime_online.store(trenka::rtd::is_online());
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The container row the real-time job made ("live_reader_<time>").
std::string live_container() {
  for (const auto& row : tb4::workspace.tree.root.children)
    if (row.key.rfind("live_reader_", 0) == 0) return row.key;
  return {};
}

TEST(RealTimeRealModule, ConnectFollowAndStop) {
  std::string argv0 = std::string(OMBRIX_BIN_DIR) + "/ombrix_app";
  char* argv[] = {argv0.data(), nullptr};
  trenka::init_app(1, argv);
  python::IPythonWrap* host = python::wrap();
  ASSERT_NE(host, nullptr);
  host->initialize_full();
  ASSERT_TRUE(host->is_initialized());
  selkar::Python::host_override = nullptr;

  const fs::path folder = trenka::sys::plugin_path();
  fs::create_directories(folder);
  fs::copy_file(fs::path(OMBRIX_BIN_DIR).parent_path() / "tests" / "test_reader_plugin.so", folder / "live_reader.so",
                fs::copy_options::overwrite_existing);
  ombrix::test::write_file(folder / "live_reader.so.cfg", "live=speed|temp\nlive_block=2\n");

  tb4::PopUpRealTime& dialog = tb4::workspace.popup_realtime;
  tb4::workspace.on_open_rt();
  ASSERT_EQ(dialog.plugins.items.size(), 1u);
  EXPECT_EQ(fs::path(dialog.plugins.items[0]).filename(), "live_reader.so");
  tb4::realtime_samples = tb4::clamp_realtime_samples(10);
  tb4::realtime_period_ms = tb4::clamp_realtime_period(-5);
  EXPECT_EQ(tb4::realtime_samples, 50);
  EXPECT_EQ(tb4::realtime_period_ms, 1);
  dialog.on_connect();

  ASSERT_TRUE(turn_until([] { return selkar::realtime_online.load() && !live_container().empty(); }));
  const std::string container = live_container();

  // A chart of the live series: its samples move on with each read (read
  // under the interpreter lock, which the reads hold while they write).
  tb4::workspace.new_page("Live", 0);
  tb4::ch::Page& page = *tb4::workspace.pages.back();
  const auto chart = page.create_chart(0x51, kind_line);
  page.on_plot(chart, container + ".speed");
  ASSERT_EQ(chart->series.size(), 1u);
  const auto last_x = [&] {
    const tb4::host_lock_t lock(host);
    const auto& x = chart->series[0]->x;
    return x.size() == 0 ? -1.0 : x[x.size() - 1];
  };
  const double first_x = last_x();
  EXPECT_TRUE(turn_until([&] { return last_x() > first_x + 10.0; })) << first_x << " " << last_x();
  // The time bar's limits follow the live samples, not the range the chart
  // had when the series was plotted.
  const tb4::Cronos& cronos = tb4::workspace.cronos;
  EXPECT_TRUE(turn_until([&] { return cronos.limits_max > first_x + 10.0; }, std::chrono::seconds(5)))
      << "limits [" << cronos.limits_min << ", " << cronos.limits_max << "], first sample at " << first_x;
  EXPECT_LE(cronos.limits_max, last_x());

  // Stop Real-Time: the flag clears and the job's loop ends.
  tb4::workspace.on_stop_rt();
  EXPECT_TRUE(turn_until([] { return !selkar::realtime_online.load(); }));
  // The loop sees the flag within one period and reads no more.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double stopped_x = last_x();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(last_x(), stopped_x);
  tb4::workspace.close_pages();
}

}  // namespace
