/*
 * Tests the logging service end to end. Each test writes settings into a temporary home, runs an
 * application session, logs, and reads the log file lines back. Severity thresholds come from the
 * settings text: exact, case-sensitive names are required, and a missing config means warn. Other
 * tests pin the line layout, the fallback to standard error, thread labels, logging by exception
 * types, timer messages, shutdown while threads log, and minidumps. LogTest's TearDown calls shut
 * so no test leaves logging running for the next.
 */
#include "base/services/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "base/services/app.h"
#include "base/services/exc.h"
#include "base/services/sys.h"
#include "base/services/timer.h"
#include "tests/base/services/session.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::AppSession;
using ombrix::test::entries_of;
using ombrix::test::home;
using ombrix::test::log_lines;
using ombrix::test::write_settings;
using trenka::log::severity_t;

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { trenka::shut(); }
};

// Matches on the end of each line, which skips the date, time and thread label at the front.
bool has_line(const std::vector<std::string>& lines, const std::string& tail) {
  for (const auto& l : lines) {
    if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

struct threshold_case {
  const char* name;
  const char* setting;  // null: no config.dat
  // Expected numeric threshold, from 0 (trace) to 5 (fatal); 6 means nothing is written.
  int threshold;
  // Whether a log file must exist under .ombrix/logs after the session.
  bool file;
};

class ThresholdTest : public LogTest, public ::testing::WithParamInterface<threshold_case> {};

// threshold_from_setting is checked directly first, with a null setting checked as "Warning". The
// session then logs one probe per severity, and each probe must appear exactly when its severity
// is at or above the threshold. The start and end lines are written at info, so they appear only
// when the threshold is at most 2. At threshold 6 no log file is created.
TEST_P(ThresholdTest, OnlySeveritiesAtOrAboveAreWritten) {
  const auto& c = GetParam();
  EXPECT_EQ(trenka::log::threshold_from_setting(c.setting ? c.setting : "Warning"), c.threshold);
  if (c.setting != nullptr) write_settings(c.setting);
  {
    AppSession s;
    EXPECT_EQ(trenka::log::threshold(), c.threshold);
    for (int sev = 0; sev <= 5; ++sev) {
      trenka::log::write_format(static_cast<severity_t>(sev), "probe {:d}", sev);
    }
  }
  auto logs = entries_of(home() / ".ombrix" / "logs");
  ASSERT_EQ(logs.size(), c.file ? 1u : 0u);
  if (!c.file) return;
  auto lines = log_lines();
  const char* names[] = {"trace", "debug", "info", "warn", "error", "fatal"};
  for (int sev = 0; sev <= 5; ++sev) {
    std::string tail = std::string(" ## ") + names[sev] + " ## probe " + std::to_string(sev);
    EXPECT_EQ(has_line(lines, tail), sev >= c.threshold) << tail;
  }
  EXPECT_EQ(has_line(lines, "## info ## Start of session [24.12.0]"), c.threshold <= 2);
  EXPECT_EQ(has_line(lines, "## info ## End of session"), c.threshold <= 2);
}

INSTANTIATE_TEST_SUITE_P(Table, ThresholdTest,
                         ::testing::Values(threshold_case{"Trace", "Trace", 0, true},
                                           threshold_case{"Debug", "Debug", 1, true},
                                           threshold_case{"Info", "Info", 2, true},
                                           threshold_case{"Warning", "Warning", 3, true},
                                           threshold_case{"Error", "Error", 4, true},
                                           threshold_case{"Fatal", "Fatal", 5, true},
                                           threshold_case{"Disabled", "Disabled", 6, false},
                                           threshold_case{"lowercase", "warning", 6, false},
                                           threshold_case{"empty", "", 6, false},
                                           threshold_case{"no_config_file", nullptr, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line is an 8-digit date, a 6-digit time, the thread label, the severity and the message,
// joined by " ## "; hashes inside the message are written as they are, and the main thread's label
// is "ombrix Main".
TEST_F(LogTest, LineFormat) {
  write_settings("Trace");
  AppSession s;
  trenka::log::write(trenka::log::warn, "a message ## with hashes");
  auto lines = log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(
      lines.back(),
      std::regex(R"(\d{8} \d{6} ## ombrix Main ## warn ## a message ## with hashes)")))
      << lines.back();
}

// Deleting the logs folder after init_app makes the log file impossible to open. The failure must
// be reported once, as the first line on standard error, naming the path. Every later line, still
// filtered by the info threshold, then goes to standard error, and no log file is created.
TEST_F(LogTest, OpenFailureGoesToStandardError) {
  write_settings("Info");
  trenka::sys::reset_paths();
  trenka::sys::init_app("");
  fs::remove_all(trenka::sys::logs_path());
  ::testing::internal::CaptureStderr();
  trenka::log::start_session();
  trenka::log::write(trenka::log::warn, "still logged");
  trenka::log::write(trenka::log::debug, "filtered");
  trenka::log::drop();
  std::string err = ::testing::internal::GetCapturedStderr();
  auto lines = ombrix::test::lines_of(err);
  std::string expected =
      "Error 2 while opening '\"" + trenka::sys::log_path().string() + "\"' for writing";
  int opens = 0;
  for (const auto& l : lines) opens += l.find("while opening") != std::string::npos;
  EXPECT_EQ(opens, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), expected);
  EXPECT_TRUE(has_line(lines, "## info ## Start of session [24.12.0]"));
  EXPECT_TRUE(has_line(lines, "## warn ## still logged"));
  EXPECT_FALSE(has_line(lines, "## debug ## filtered"));
  EXPECT_FALSE(fs::exists(trenka::sys::log_path()));
}

TEST(LogLabelTest, HashLabel) {
  // Low 32 bits of the 64-bit FNV-1a hash of the id's four bytes, lowest first.
  EXPECT_EQ(trenka::log::thread_hash_label(0), "9dce13f5");
  EXPECT_EQ(trenka::log::thread_hash_label(1), "47985764");
  EXPECT_EQ(trenka::log::thread_hash_label(0x01020304), "3644edb5");
}

// An unnamed thread gets a lowercase hex label of up to eight digits, the same on each of its
// lines; after set_thread_name, that name replaces the label.
TEST_F(LogTest, ThreadLabels) {
  write_settings("Info");
  AppSession s;
  std::thread([] {
    trenka::log::write(trenka::log::warn, "unnamed 1");
    trenka::log::write(trenka::log::warn, "unnamed 2");
  }).join();
  std::thread([] {
    trenka::sys::set_thread_name("ombrix Pattern Detection");
    trenka::log::write(trenka::log::warn, "named");
  }).join();
  std::regex unnamed(R"(\d{8} \d{6} ## ([0-9a-f]{1,8}) ## warn ## unnamed \d)");
  std::vector<std::string> labels;
  for (const auto& line : log_lines()) {
    std::smatch m;
    if (std::regex_match(line, m, unnamed)) labels.push_back(m[1]);
  }
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0], labels[1]);
  EXPECT_TRUE(has_line(log_lines(), " ## ombrix Pattern Detection ## warn ## named"));
}

// An error_t made during a session logs its message once at error level; copy construction and
// assignment add no lines. control_t logs at info. Errors made before the session starts or after
// it ends log nothing, and code() and what() return what the constructor was given.
TEST_F(LogTest, ErrorsLogOnlyOnceAndOnlyWithALogger) {
  trenka::exc::error_t before("before start");
  write_settings("Info");
  {
    AppSession s;
    trenka::exc::error_t err("bad thing", 7);
    trenka::exc::error_t copy = err;
    copy = err;
    trenka::exc::control_t stop("Stop detection");
    EXPECT_EQ(copy.code(), 7);
    EXPECT_STREQ(copy.what(), "bad thing");
  }
  auto lines = log_lines();
  int bad = 0;
  for (const auto& l : lines) bad += l.find("bad thing") != std::string::npos;
  EXPECT_EQ(bad, 1);
  EXPECT_TRUE(has_line(lines, " ## error ## bad thing"));
  EXPECT_TRUE(has_line(lines, " ## info ## Stop detection"));
  EXPECT_FALSE(has_line(lines, "before start"));
  trenka::exc::error_t after("after shut");
  EXPECT_FALSE(has_line(log_lines(), "after shut"));
}

// Timers log at debug when destroyed: one name prints as 'run', two as 'Model'.'run', and a
// near-instant timer shows 0.00 sec.
TEST_F(LogTest, TimerWritesAtDebug) {
  write_settings("Debug");
  {
    AppSession s;
    { trenka::utc::Timer t("run"); }
    { trenka::utc::Timer t("Model", "run"); }
  }
  auto lines = log_lines();
  EXPECT_TRUE(has_line(lines, " ## debug ## Executed 'run' in 0.00 sec"));
  EXPECT_TRUE(has_line(lines, " ## debug ## Executed 'Model'.'run' in 0.00 sec"));
}

struct timer_case {
  const char* name;
  const char* second;
  // Elapsed time in nanoseconds.
  std::int64_t ns;
  const char* text;
};

class TimerTextTest : public ::testing::TestWithParam<timer_case> {};

// message prints seconds with two decimals, rounded to nearest: 1 234 900 000 ns is 1.2349 s and
// prints 1.23, while 1 235 999 999 ns is just under 1.236 s and prints 1.24.
TEST_P(TimerTextTest, Message) {
  const auto& c = GetParam();
  EXPECT_EQ(trenka::utc::Timer::message(c.name, c.second, c.ns), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimerTextTest,
    ::testing::Values(
        timer_case{"run", "", 1'234'900'000, "Executed 'run' in 1.23 sec"},
        timer_case{"run", "", 1'235'999'999, "Executed 'run' in 1.24 sec"},
        timer_case{"run", "", 999'999, "Executed 'run' in 0.00 sec"},
        timer_case{"Model", "run", 61'000'000'000, "Executed 'Model'.'run' in 61.00 sec"},
        timer_case{"Bank", "load", 20'000'000, "Executed 'Bank'.'load' in 0.02 sec"}));

// Four workers are released together by the go flag and keep logging while shut runs on the main
// thread. Logging must be stopped afterwards, and the end-of-session line must still be written.
TEST_F(LogTest, ShutWhileThreadsStillLog) {
  write_settings("Info");
  {
    AppSession s;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
      workers.emplace_back([&go] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) trenka::log::write(trenka::log::warn, "worker line");
      });
    }
    go = true;
    trenka::shut();
    for (auto& w : workers) w.join();
  }
  EXPECT_FALSE(trenka::log::is_started());
  EXPECT_TRUE(has_line(log_lines(), " ## info ## End of session"));
  // Every line is whole: no two lines mixed.
  for (const auto& l : log_lines()) {
    // The layout allows no '#' inside the label or message, so any fragment of a second line
    // spliced in fails the match.
    EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d{8} \d{6} ## [^#]+ ## \w+ ## [^#]+)"))) << l;
  }
}

// After reset_paths and before any session, minidump has no target folder; once the session has
// set up paths, it writes a dump whose text names libtrenka.so.
TEST_F(LogTest, MinidumpWritesABacktraceOnlyAfterStartUp) {
  trenka::sys::reset_paths();
  trenka::exc::minidump();  // no folders yet: nothing happens
  AppSession s;
  trenka::exc::minidump();
  auto dump = trenka::sys::minidump_path();
  ASSERT_TRUE(fs::exists(dump));
  EXPECT_NE(ombrix::test::read_file(dump).find("libtrenka.so"), std::string::npos);
}

}  // namespace
