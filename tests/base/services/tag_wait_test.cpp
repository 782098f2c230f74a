// Waiting for the tag table's lock: one lock for one table whichever way the
// preset names it, a wait that a signal stops without numbering the text, a
// wait told once after two seconds, and a thread that waits for another in
// the table letting the interpreter lock go.
#include "base/services/tag_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/services/exc.h"
#include "base/services/tag.h"
#include "platform/os/file_lock.h"
#include "tests/base/services/preset_files.h"
#include "tests/base/services/session.h"
#include "tests/support/file_names.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::home;
using ombrix::test::read_file;
using ombrix::test::write_file;

const std::string head = "Source\tValue\tTag\n";

// The hooks of one test, cleared at its end.
class hooks_scope_t {
 public:
  explicit hooks_scope_t(trenka::tag::wait_hooks_t hooks) { trenka::tag::set_wait_hooks(std::move(hooks)); }
  ~hooks_scope_t() { trenka::tag::set_wait_hooks({}); }
  hooks_scope_t(const hooks_scope_t&) = delete;
  hooks_scope_t& operator=(const hooks_scope_t&) = delete;
};

class TagLockName : public ::testing::TestWithParam<std::tuple<ombrix::test::file_name_case_t, bool>> {};

// Another holds the table's lock: numbering a text through any name of the
// table waits for that lock, and a stopped wait numbers nothing.
TEST_P(TagLockName, IsTheTablesWhicheverWayItIsNamed) {
  const auto& [row, made] = GetParam();
  const ombrix::test::working_folder_t cwd(home());
  fs::create_directories(home() / "real");
  const fs::path table = home() / "real" / "tags.tsv";
  if (made) write_file(table, head + "S\t0\tOLD\n");
  const std::string before = read_file(table);
  ombrix::test::use_preset_file("tags", row.make(home()), "Warning");
  ombrix::test::AppSession session;
  trenka::tag::load();
  const ombrix::os::FileLock other(fs::canonical(home() / "real") / "tags.tsv.lock");
  ASSERT_EQ(other.error(), 0);
  int asked = 0;
  const hooks_scope_t hooks({{}, [&] { return ++asked > 0; }, {}});
  EXPECT_THROW(trenka::tag::fetch_or_create("S", "NEW " + std::string(row.name)), trenka::exc::interrupt_t);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(read_file(table), before);
  EXPECT_EQ(fs::exists(table), made);
}

INSTANTIATE_TEST_SUITE_P(Table, TagLockName,
                         ::testing::Combine(::testing::ValuesIn(ombrix::test::names_of_one_file()), ::testing::Bool()),
                         ombrix::test::name_and_made);

// After two seconds the wait is told once, with who holds the lock; the log
// has the same line.
TEST(TagWait, IsToldOnceWithTheHolder) {
  const fs::path table = home() / "tags.tsv";
  write_file(table, head);
  ombrix::test::use_preset_file("tags", table, "Warning");
  ombrix::test::AppSession session;
  const ombrix::os::FileLock other(fs::path(table.string() + ".lock"));
  ASSERT_EQ(other.error(), 0);
  std::vector<std::string> told;
  int asked_after = 0;
  const hooks_scope_t hooks({{},
                             [&] {
                               // Stopped a few polls after it was told.
                               if (!told.empty()) ++asked_after;
                               return asked_after == 3;
                             },
                             [&](std::string_view line) { told.emplace_back(line); }});
  EXPECT_THROW(trenka::tag::fetch_or_create("S", "NEW"), trenka::exc::interrupt_t);
  const std::string want =
      "Waiting for the tag table '" + table.string() + "' (held by process " + std::to_string(::getpid()) + ")";
  EXPECT_EQ(told, std::vector<std::string>{want});
  int logged = 0;
  for (const std::string& line : ombrix::test::log_lines()) {
    if (line.find(" ## warn ## " + want) != std::string::npos) ++logged;
  }
  EXPECT_EQ(logged, 1);
  EXPECT_EQ(read_file(table), head);
}

// A thread that finds another thread of the process waiting in the table
// waits with the interpreter lock let go; both stop when a signal says so.
TEST(TagWait, AnotherThreadWaitsWithTheInterpreterLockLetGo) {
  const fs::path table = home() / "tags.tsv";
  write_file(table, head);
  ombrix::test::use_preset_file("tags", table, "Warning");
  ombrix::test::AppSession session;
  trenka::tag::load();
  const ombrix::os::FileLock other(fs::path(table.string() + ".lock"));
  ASSERT_EQ(other.error(), 0);
  std::atomic<int> polls{0};
  std::atomic<int> released{0};
  std::atomic<bool> stop{false};
  const hooks_scope_t hooks({[&](const std::function<void()>& step) {
                               ++released;
                               step();
                             },
                             [&] {
                               ++polls;
                               return stop.load();
                             },
                             {}});
  std::atomic<int> stopped{0};
  const auto number = [&](const char* text) {
    try {
      trenka::tag::fetch_or_create("S", text);
    } catch (const trenka::exc::interrupt_t&) {
      ++stopped;
    }
  };
  std::thread first(number, "FIRST");
  while (polls.load() == 0) std::this_thread::yield();
  std::thread second(number, "SECOND");
  while (released.load() == 0) std::this_thread::yield();
  stop = true;
  first.join();
  second.join();
  EXPECT_EQ(stopped.load(), 2);
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(read_file(table), head);
}

}  // namespace
