// Objects of other libraries in the real interpreter's workspace, as a user
// of numpy and pandas makes them one statement at a time: every statement
// prints only its own output (the tree rebuilt after each job leaves their
// "flags" alone), and picking each of their rows writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/python/host.h"
#include "tests/support/console_spy.h"
#include "tests/support/real_interpreter.h"
#include "tests/support/temp_home.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace tb4 = selkar::tb4;

// The stdout and stderr callbacks append here while the test thread reads, so every access takes
// the mutex. The struct is held by a shared_ptr so that the lambdas given to the host keep it
// alive.
struct output_t {
  std::mutex mutex;
  std::string out;
  std::string err;
};

// Waits until no job runs, then runs what the jobs posted.
bool settle() {
  // The 60-second bound turns a job that never ends into a failed assertion on the statement that
  // started it, instead of a test that hangs.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (selkar::Status::running_jobs.load() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (selkar::tasks::pending() > 0) selkar::tasks::drain();
  return true;
}

struct statement_t {
  const char* text;
  const char* output;  // what it prints
};

// The order matters. Later statements use names that earlier ones bound, and "a = a * 2" is why
// the last print shows [2.0, 4.0, 6.0]. Every object left in the workspace has a "flags" of its
// own: the numpy array, the DataFrame, the dict's 'flags' key, and Locked, whose property returns
// 0x80, so it prints 128.
const statement_t statements[] = {
    {"import numpy as np, pandas as pd", ""},
    {"a = np.asarray([1.0, 2.0, 3.0])", ""},
    {"df = pd.DataFrame({'x': [1.0, 2.0], 'y': [3.0, 4.0]})", ""},
    {"d = {'flags': 1, 'k': [1, 2]}", ""},
    {"Locked = type('Locked', (), {'flags': property(lambda self: 0x80)})", ""},
    {"h = Locked()", ""},
    {"print(a.sum())", "6.0\n"},
    {"print(df.shape)", "(2, 2)\n"},
    {"print(d['k'])", "[1, 2]\n"},
    {"print(h.flags)", "128\n"},
    {"a = a * 2", ""},
    {"print(a.flags.writeable)", "True\n"},
    {"print(df.flags.allows_duplicate_labels)", "True\n"},
    {"x = 1 + 1", ""},
    {"print(x)", "2\n"},
    {"print(type(h).__name__)", "Locked\n"},
    {"df['z'] = df.x + df.y", ""},
    {"print(list(df.columns))", "['x', 'y', 'z']\n"},
    {"print(len(d))", "2\n"},
    {"print(a.tolist())", "[2.0, 4.0, 6.0]\n"},
};

// Only the root's direct children are searched, by key. The result is null when no child has that
// key. Otherwise it points into the children vector and stays usable only until the tree is
// rebuilt.
tb4::Node* top_row(const std::string& key) {
  auto& rows = tb4::workspace.tree.root.children;
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const tb4::Node& row) { return row.key == key; });
  return found == rows.end() ? nullptr : &*found;
}

TEST(ForeignObjectsRealModule, StatementsPrintOnlyTheirOwnOutputAndRowsPickQuietly) {
  python::IPythonWrap* host = ombrix::test::start_real_interpreter();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->is_initialized());
  selkar::Python::host_override = nullptr;
  auto output = std::make_shared<output_t>();
  host->set_callback_stdout([output](std::string text) {
    std::lock_guard lock(output->mutex);
    output->out += text;
  });
  host->set_callback_stderr([output](std::string text) {
    std::lock_guard lock(output->mutex);
    output->err += text;
  });

  std::string expected;
  for (const auto& statement : statements) {
    selkar::Python::process_text(statement.text, true);
    // The statement runs as a job, so its output and the rebuild it triggers are complete only
    // once settle returns. Checking stderr after each statement names the one that wrote there.
    ASSERT_TRUE(settle()) << statement.text;
    expected += statement.output;
    std::lock_guard lock(output->mutex);
    ASSERT_EQ(output->err, "") << "after: " << statement.text;
  }
  {
    std::lock_guard lock(output->mutex);
    // Comparing the whole concatenation catches both missing output and stray text that a rebuild
    // printed between statements.
    EXPECT_EQ(output->out, expected);
  }

  tb4::workspace.close_pages();
  ombrix::test::ConsoleSpy console;
  std::vector<std::string> picked;
  // A std::function is used so that the lambda can call itself. It visits each row and then its
  // children in pre-order, and records names only for the failure message below.
  std::function<void(tb4::Node&)> pick = [&](tb4::Node& row) {
    EXPECT_FALSE(row.is_series()) << row.name;
    row.on_pick(false);
    picked.push_back(row.name);
    for (auto& child : row.children) pick(child);
  };
  for (const char* key : {"a", "df", "d", "h"}) {
    tb4::Node* row = top_row(key);
    ASSERT_NE(row, nullptr) << key << " is not in the tree: " << tb4::workspace.tree.count_text;
    // Masked to the class bits, each of these rows must still read flag_common: the rebuilds did
    // not give any of them another class.
    EXPECT_EQ(row->flags & tb4::flag_classes, tb4::flag_common) << key;
    pick(*row);
  }
  // Picks may start jobs or post tasks, so this waits for them before checking that nothing
  // reached the console, the preview or the streams.
  ASSERT_TRUE(settle());
  // The streamed message is evaluated only when the expectation fails, so front() is read only
  // from a non-empty list.
  EXPECT_TRUE(console.lines.empty()) << console.lines.front();
  EXPECT_TRUE(tb4::workspace.preview().series.empty());
  std::lock_guard lock(output->mutex);
  EXPECT_EQ(output->err, "") << "after picking " << picked.size() << " rows";
  EXPECT_EQ(output->out, expected);
}

}  // namespace
