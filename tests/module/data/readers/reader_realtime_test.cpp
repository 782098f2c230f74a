/*
 * Drives a real-time reader plug-in built for tests through a Container. Each connection_t loads
 * the plug-in, reserves a five-sample window on its series and attaches owner objects, and the
 * tests then call rt_start, rt_read and rt_stop on it. The plug-in records its calls, and
 * connection_calls turns that record into a list that does not depend on the path, so each test
 * can check the order Initialize, Start, Stop, Terminate. Parameterised suites check the message
 * given when a plug-in lacks a function, refuses to start, or is not a loadable library at all.
 */
#include "module/data/readers/reader_realtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "module/data/buffers/records.h"
#include "module/data/container.h"
#include "module/data/readers/plugin_readers.h"
#include "module/data/series.h"
#include "tests/module/data/fake_reader.h"
#include "tests/module/data/plugin_fixture.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;
using texts = std::vector<std::string>;

// Two variables; every Load gives two samples: sample k of variable j has
// x = k and y = 1000 * (j + 1) + k.
constexpr const char* live_settings = "live=speed|temp\nlive_block=2\nrecord_calls=1\n";
// Each series keeps only this many of its newest samples, so three reads of two samples each (k =
// 0..5) leave k = 1..5.
constexpr std::uint64_t window = 5;

// The recorded calls other than Load, with the live path shown as <n>.
texts connection_calls(const std::filesystem::path& plugin, const std::vector<std::string>& paths) {
  texts out;
  for (std::string line : PluginReaders::calls(plugin)) {
    if (line.starts_with("Load ")) continue;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (const auto at = line.find(paths[i]); at != std::string::npos) {
        line.replace(at, paths[i].size(), "<" + std::to_string(i + 1) + ">");
      }
    }
    out.push_back(line);
  }
  return out;
}

// A live container as the Python side builds it: the reader inserted, a window
// reserved on each top-level series, each shown by a loaded Python object.
struct connection_t {
  std::shared_ptr<Container> container;
  std::vector<std::shared_ptr<TimeSeries>> series;
  // The owner objects live here, so the raw pointers set on each series stay valid until drop
  // clears them.
  std::vector<std::unique_ptr<TimeSeriesObject>> owners;
  // The path the reader reports, which the tests compare and swap out of the recorded calls.
  std::string path;

  explicit connection_t(const std::filesystem::path& plugin) {
    auto reader = rd::make_realtime_reader(plugin);
    path = reader->path.string();
    container = std::make_shared<Container>();
    container->insert_reader(reader, true);
    for (const char* name : {"speed", "temp"}) {
      auto s = container->find(name).lock();
      // A name the reader did not expose is skipped, so series may end up with fewer than two
      // entries; the tests assert its size.
      if (!s) continue;
      s->rt_reserve(window);
      owners.push_back(std::make_unique<TimeSeriesObject>());
      owners.back()->flags = flags_new_series | flag_load_attempted;
      s->owner = owners.back().get();
      series.push_back(s);
    }
  }
  void read() {
    // Each series reads once, and with live_block=2 each read adds two samples per variable.
    for (auto& s : series) EXPECT_EQ(s->rt_read(), status_ok);
  }
  // Drops the container and the series, as when their Python objects go.
  void drop() {
    for (auto& s : series) {
      // The owner link is cleared, then the series is erased from rd::bank by its id. The tests
      // expect Stop (if still running) and Terminate to be recorded once drop returns.
      s->owner = nullptr;
      rd::bank->erase(s->id);
    }
    series.clear();
    container.reset();
  }
};

using LiveSource = PluginReaders;

TEST_F(LiveSource, RunsForABoundedNumberOfReads) {
  const auto plugin = install_native(OMBRIX_TEST_READER_PLUGIN, "live.so", live_settings);
  connection_t c(plugin);
  // The path must be three runs of digits (eight, six, then one or more) joined by underscores.
  EXPECT_TRUE(std::regex_match(c.path, std::regex(R"(\d{8}_\d{6}_\d+)"))) << c.path;
  ASSERT_EQ(c.series.size(), 2u);
  // Only the live variables become series; no time series is added to the family.
  EXPECT_EQ(c.container->family.count("time"), 0u);

  c.container->rt_start();
  for (int i = 0; i < 3; ++i) c.read();
  c.container->rt_stop();

  // Six samples arrived; the window keeps the last five.
  EXPECT_EQ(values(c.series[0]->x), (doubles{1, 2, 3, 4, 5}));
  EXPECT_EQ(values(c.series[0]->y), (doubles{1001, 1002, 1003, 1004, 1005}));
  EXPECT_EQ(values(c.series[1]->x), (doubles{1, 2, 3, 4, 5}));
  // temp is variable j = 1, so y = 2000 + k.
  EXPECT_EQ(values(c.series[1]->y), (doubles{2001, 2002, 2003, 2004, 2005}));

  // Stopped: the plug-in refuses to read, and the error says so.
  EXPECT_EQ(failure_of([&] { c.series[0]->rt_read(); }).message, "Live source '" + c.path + "' is not started");
  // The failed read leaves the window as it was.
  EXPECT_EQ(values(c.series[0]->y), (doubles{1001, 1002, 1003, 1004, 1005}));

  c.drop();
  // rt_stop recorded Stop and dropping recorded Terminate, each once, after the single Initialize
  // and Start.
  EXPECT_EQ(connection_calls(plugin, {c.path}), (texts{"Initialize <1>", "Start <1>", "Stop <1>", "Terminate <1>"}));
}

TEST_F(LiveSource, TwoSourcesOpenedTogetherAreSeparateConnections) {
  const auto plugin = install_native(OMBRIX_TEST_READER_PLUGIN, "live.so", live_settings);
  connection_t first(plugin);
  connection_t second(plugin);
  // Each reader gets its own path, so the recorded calls of the two can be told apart.
  ASSERT_NE(first.path, second.path);
  first.container->rt_start();
  second.container->rt_start();
  first.read();
  first.container->rt_stop();
  second.read();
  second.read();
  // The second connection's samples start at its own beginning.
  EXPECT_EQ(values(second.series[0]->x), (doubles{0, 0, 1, 2, 3}));
  EXPECT_EQ(values(second.series[0]->y), (doubles{0, 1000, 1001, 1002, 1003}));
  second.container->rt_stop();
  first.drop();
  second.drop();
  // The order of the paths numbers first as <1> and second as <2>. Both Initialize calls come from
  // construction, and the rest follow the order of the start, stop and drop calls above.
  EXPECT_EQ(connection_calls(plugin, {first.path, second.path}),
            (texts{"Initialize <1>", "Initialize <2>", "Start <1>", "Start <2>", "Stop <1>", "Stop <2>",
                   "Terminate <1>", "Terminate <2>"}));
}

TEST_F(LiveSource, StartAndStopStayPaired) {
  const auto plugin = install_native(OMBRIX_TEST_READER_PLUGIN, "live.so", live_settings);
  connection_t c(plugin);
  c.container->rt_stop();  // not started: nothing to stop
  c.container->rt_start();
  c.container->rt_start();  // already running
  c.read();
  // Dropped while running: stopped before its path is terminated.
  c.drop();
  // Only one Start and one Stop are recorded, despite the unmatched stop and the repeated start.
  EXPECT_EQ(connection_calls(plugin, {c.path}), (texts{"Initialize <1>", "Start <1>", "Stop <1>", "Terminate <1>"}));
}

struct live_failure_t {
  const char* name;
  // Which plug-in build to install for the case.
  const char* build;
  // Appended to live_settings, so a case can add keys such as start_error.
  std::string settings;
  bool on_stop;  // fails on rt_stop rather than rt_start
  std::string message;
};

// Lets gtest print the case by its name instead of by the struct's bytes.
void PrintTo(const live_failure_t& c, std::ostream* os) { *os << c.name; }

class LiveFailures : public PluginReaders, public ::testing::WithParamInterface<live_failure_t> {};

TEST_P(LiveFailures, GiveAClearError) {
  const live_failure_t& c = GetParam();
  const auto plugin = install_native(c.build, "live.so", live_settings + c.settings);
  connection_t live(plugin);
  // An empty message means the call did not throw; on_stop cases require this before they try
  // rt_stop.
  std::string message = failure_of([&] { live.container->rt_start(); }).message;
  if (c.on_stop) {
    ASSERT_EQ(message, "");
    message = failure_of([&] { live.container->rt_stop(); }).message;
  }
  EXPECT_EQ(message, c.message);
}

// The plain build lacks Start, so rt_start fails. The start-only build starts but fails at
// rt_stop. The full build given start_error refuses with that exact text.
INSTANTIATE_TEST_SUITE_P(Cases, LiveFailures,
                         ::testing::Values(live_failure_t{"no_start", OMBRIX_TEST_READER_PLUGIN_PLAIN, "", false,
                                                          "Could not load function 'Start'"},
                                           live_failure_t{"no_stop", OMBRIX_TEST_READER_PLUGIN_START_ONLY, "", true,
                                                          "Could not load function 'Stop'"},
                                           live_failure_t{"start_refused", OMBRIX_TEST_READER_PLUGIN,
                                                          "start_error=Port 3 is busy\n", false, "Port 3 is busy"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct live_refusal_t {
  const char* name;
  const char* file;
  std::string message;
};

void PrintTo(const live_refusal_t& c, std::ostream* os) { *os << c.name; }

class LiveRefusals : public PluginReaders, public ::testing::WithParamInterface<live_refusal_t> {};

TEST_P(LiveRefusals, GiveAClearError) {
  const live_refusal_t& c = GetParam();
  // The same bytes go under a .py or a .so name. The .py file is refused by its extension, and the
  // .so file fails when it is loaded as a library.
  ombrix::test::write_file(folder() / c.file, "not a library");
  EXPECT_EQ(failure_of([&] { rd::make_realtime_reader(folder() / c.file); }).message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveRefusals,
    ::testing::Values(live_refusal_t{"python_plugin", "live.py", "Extension not supported for plugin"},
                      live_refusal_t{"not_a_library", "live.so", "Error while loading forced plugin"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test
