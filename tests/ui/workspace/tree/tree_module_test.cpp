// The tree over the real interpreter and module: a data file opened in a job
// is rebuilt into a container row with its series.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/python/host.h"
#include "tests/support/real_interpreter.h"
#include "tests/support/temp_home.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace tb4 = selkar::tb4;

// Polls the shell's running-job counter every 2 ms until it reaches zero, and returns false after
// 60 s so the caller's ASSERT fails instead of the test hanging.
bool jobs_done() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (selkar::Status::running_jobs.load() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(TreeRealModule, OpenedFileGivesContainerWithSeriesInByteOrder) {
  python::IPythonWrap* host = ombrix::test::start_real_interpreter();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->is_initialized());
  // Clears any fake host override so the shell's calls reach the interpreter started above.
  selkar::Python::host_override = nullptr;

  selkar::Python::open_file(ombrix::test::source_dir() / "examples" / "flight.csv");
  // The file is opened in a job, so the test waits for the job to finish and then runs the
  // main-thread tasks it queued, where the tree's new root is installed.
  ASSERT_TRUE(jobs_done());
  while (selkar::tasks::pending() > 0) selkar::tasks::drain();

  tb4::Tree& tree = tb4::workspace.tree;
  const auto container = std::find_if(tree.root.children.begin(), tree.root.children.end(),
                                      [](const tb4::Node& row) { return row.key == "flight"; });
  ASSERT_NE(container, tree.root.children.end()) << tree.count_text;
  EXPECT_EQ(container->label, "flight");
  EXPECT_GE(tree.containers, 1u);
  ASSERT_GE(container->children.size(), 3u);
  std::vector<std::string> labels;
  for (const auto& row : container->children) labels.push_back(row.label);
  // std::string comparison is byte-wise, so this checks that the container's children come out in
  // byte order.
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));

  // Selects every child so that selected_names returns the series found under the container.
  for (auto& row : container->children) row.selected = true;
  const auto names = tree.selected_names();
  ASSERT_FALSE(names.empty());
  // Every name is one the interpreter resolves to a time series.
  const tb4::host_lock_t lock(host);
  for (const auto name : names) {
    const auto object = host->find_by_name(std::string(name).c_str());
    ASSERT_NE(object, nullptr) << name;
    EXPECT_TRUE(object->is_marked()) << name;
  }
}

}  // namespace
