/*
 * Tests the Python bridge against a FakeHost that records each statement or script run: its text,
 * whether it is a file, whether it is recorded, and the name of the thread it ran on.
 * Python::host_override points the bridge at that host. Most calls submit background jobs, so
 * tests wait for the expected number of runs and then for Status::running_jobs to reach zero
 * before reading results. Statements built from file names and export arguments are written to
 * disk and parsed by an external Python interpreter rather than only compared as strings. Status,
 * tasks and the tb4 workspace are shared statics that outlive each test.
 */
#include "ui/shell/python.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_host.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "ui/shell/python_identifier.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::FakeHost;
using selkar::Python;
using selkar::Status;
namespace tb4 = selkar::tb4;

// Upper bound for every wait in this file, so a stuck job fails the test instead of hanging it.
constexpr auto jobs_bound = std::chrono::seconds(20);

// Waits until no job runs; false when jobs are stuck.
bool jobs_done() {
  const auto until = std::chrono::steady_clock::now() + jobs_bound;
  // Polls every millisecond. running_jobs counts every submitted job, including those still
  // waiting.
  while (Status::running_jobs.load() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The job number at the end of a thread name "ombrix <kind>-<n>"; -1 when the
// name has another form.
int job_number(const std::string& thread, const std::string& kind) {
  const std::string prefix = "ombrix " + kind + "-";
  // rfind at position 0 matches the prefix only at the start, and a bare prefix with no digits is
  // rejected.
  if (thread.rfind(prefix, 0) != 0 || thread.size() == prefix.size()) return -1;
  const std::string digits = thread.substr(prefix.size());
  // For example, "ombrix Text-12" gives 12, while "Text-1000" lacks the prefix and gives -1.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::stoi(digits);
}

class PythonBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the status and draining leftover main-thread tasks, until pending() reports none,
    // keeps one test's messages and posted work out of the next.
    Python::host_override = &host_;
    Status::clear();
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
  }
  void TearDown() override {
    // Jobs must end first: host_ is destroyed right after TearDown, and a running job would still
    // call it.
    EXPECT_TRUE(jobs_done());
    Python::host_override = nullptr;
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
  }

  ombrix::test::LogCapture log_;
  FakeHost host_;
};

struct identifier_case_t {
  std::string label;
  std::string text;
  std::string name;
};

class PythonIdentifier : public ::testing::TestWithParam<identifier_case_t> {};

TEST_P(PythonIdentifier, MakesABindableName) { EXPECT_EQ(selkar::python_identifier(GetParam().text), GetParam().name); }

// Invalid characters become '_'. Quotes, CR and LF are dropped, and a leading digit gets a '_'
// prefix. Keywords, constants, ombrix and __debug__ get a trailing '_', while the soft keyword
// match stays. Each byte outside ASCII becomes one '_', so the two bytes before p give two.
// "cla\"ss" loses its quote first and is then a keyword. In "x'); import os; ('", each quote,
// bracket, semicolon and space becomes '_', giving x____import_os____.
INSTANTIATE_TEST_SUITE_P(
    Names, PythonIdentifier,
    ::testing::Values(
        identifier_case_t{"plain", "flight", "flight"}, identifier_case_t{"empty", "", "_"},
        identifier_case_t{"only_removed", "\r\n\"", "_"}, identifier_case_t{"leading_digit", "2024 data", "_2024_data"},
        identifier_case_t{"leading_sign", "-x.y", "_x_y"}, identifier_case_t{"underscore", "_a1", "_a1"},
        identifier_case_t{"quotes_and_breaks", "a\"b\r\nc", "abc"},
        identifier_case_t{"injection", "x'); import os; ('", "x____import_os____"},
        identifier_case_t{"utf8_bytes", "\xce\x94p", "__p"}, identifier_case_t{"not_utf8", "caf\xe9", "caf_"},
        identifier_case_t{"keyword", "class", "class_"}, identifier_case_t{"constant", "None", "None_"},
        identifier_case_t{"module", "ombrix", "ombrix_"}, identifier_case_t{"debug", "__debug__", "__debug___"},
        identifier_case_t{"soft_keyword", "match", "match"}, identifier_case_t{"digit_first", "9lives", "_9lives"},
        identifier_case_t{"space", "a b", "a_b"}, identifier_case_t{"run_name", "2024 run-1", "_2024_run_1"},
        identifier_case_t{"dotted", "data.speed_accumulate", "data_speed_accumulate"},
        identifier_case_t{"keyword_made", "cla\"ss", "class_"}),
    [](const auto& info) { return info.param.label; });

struct thread_name_case_t {
  std::string kind;
  int n;
  std::string name;
};

class JobThreadName : public ::testing::TestWithParam<thread_name_case_t> {};

// Names stay within 15 bytes. "ombrix Text-999" is exactly 15, so from 1000 on the "ombrix "
// prefix is dropped and the whole number kept.
TEST_P(JobThreadName, KeepsTheNumberWithin15Bytes) {
  const std::string name = selkar::job_thread_name(GetParam().kind, GetParam().n);
  EXPECT_EQ(name, GetParam().name);
  EXPECT_LE(name.size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Numbers, JobThreadName,
                         ::testing::Values(thread_name_case_t{"Text", 12, "ombrix Text-12"},
                                           thread_name_case_t{"File", 1, "ombrix File-1"},
                                           thread_name_case_t{"Text", 999, "ombrix Text-999"},
                                           thread_name_case_t{"Text", 1000, "Text-1000"},
                                           thread_name_case_t{"File", 2147483647, "File-2147483647"}));

struct hostile_case_t {
  std::string label;
  std::string file;
  std::string name;  // the variable its open statement binds
};

// Each file name is copied into a scratch folder, opened and merged. The name column is the
// variable the open must bind, made by the same rules as the identifier cases.
const std::vector<hostile_case_t> hostile_files = {
    {"quote", "it's.csv", "it_s"},
    {"trailing_backslash", "back\\", "back_"},
    {"inner_backslash", "a\\b c.csv", "a_b_c"},
    {"cr_lf", "two\r\nlines.csv", "twolines"},
    {"tab", "tab\tbed.csv", "tab_bed"},
    {"double_quote", "say \"hi\".csv", "say_hi"},
    {"non_ascii", "caf\xc3\xa9 \xce\x94.csv", "caf_____"},
    {"not_utf8", "caf\xe9.csv", "caf_"},
    {"injection", "x'); import os; ('.csv", "x____import_os____"},
    {"keyword", "class.csv", "class_"},
    {"module_name", "ombrix.csv", "ombrix_"},
    {"leading_digit", "2024 flight.csv", "_2024_flight"},
};

// Every hostile name gives statements that Python parses as exactly one call
// naming exactly that file; run in module mode against copies of the example,
// each open binds its one variable to that file's Container and runs nothing
// else. Each statement runs recorded, on its own numbered text job.
TEST_F(PythonBridge, HostileFileNamesOpenAndMergeAsThemselves) {
  const fs::path folder = ombrix::test::scratch_dir("hostile");
  const fs::path example = ombrix::test::source_dir() / "examples" / "flight.csv";
  // Job numbers continue across tests, so the expected range starts after the counter's current
  // value.
  const int first = Python::text_jobs.load() + 1;
  std::string table;
  for (const auto& c : hostile_files) {
    const fs::path file = folder / c.file;
    // Opening reads real copies of the example file.
    fs::copy_file(example, file);
    Python::open_file(file);
    Python::merge_file(file);
    // Paths and statements go into the table as hex, so quotes, tabs, CR, LF and non-UTF-8 bytes
    // survive its one-entry-per-line form. A merge row carries '-' where an open row carries its
    // name.
    table += "row open " + ombrix::test::hex(file.string()) + " " + c.name + "\n";
    table += "row merge " + ombrix::test::hex(file.string()) + " -\n";
  }
  // Each file gives two runs, open then merge, so 24 in all.
  ASSERT_TRUE(host_.wait_for_runs(2 * hostile_files.size()));
  ASSERT_TRUE(jobs_done());
  const auto calls = host_.runs();
  ASSERT_EQ(calls.size(), 2 * hostile_files.size());
  std::set<int> numbers;
  for (const auto& call : calls) {
    // Opens and merges run as statement text, not as script files, and every one is recorded.
    EXPECT_FALSE(call.file);
    EXPECT_TRUE(call.record) << call.text;
    numbers.insert(job_number(call.thread, "Text"));
    table += "stmt " + ombrix::test::hex(call.text) + "\n";
  }
  std::set<int> expected;
  for (int n = first; n < first + static_cast<int>(calls.size()); ++n) expected.insert(n);
  // With the counter at 7 before, the 24 runs must carry the numbers 8 through 31, each on its own
  // thread.
  EXPECT_EQ(numbers, expected);

  ombrix::test::write_file(folder / "table.txt", table);
  // check_statements.py reads the table and the build's binary folder. Success prints ok followed
  // by the statement count.
  const auto run = ombrix::os::run_and_collect(
      OMBRIX_PYTHON, {(ombrix::test::source_dir() / "tests" / "ui" / "shell" / "check_statements.py").string(),
                      (folder / "table.txt").string(), OMBRIX_BIN_DIR});
  // failed_step must be null before the exit status and output mean anything.
  ASSERT_EQ(run.failed_step, nullptr);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "ok " + std::to_string(2 * hostile_files.size()) + "\n") << run.output;
}

// Text and file jobs count apart; jobs started one after the other get
// consecutive numbers; every job ends with a tree rebuild.
TEST_F(PythonBridge, FileAndTextJobsAreNumberedApart) {
  const int text_first = Python::text_jobs.load() + 1;
  const int file_first = Python::file_jobs.load() + 1;
  const int rebuilds = host_.update_count();
  const fs::path script = ombrix::test::scratch_dir("jobs") / "script.py";
  // Waiting after each submission fixes the order of the recorded runs for the index checks below.
  Python::process_text("a = 1", false);
  ASSERT_TRUE(host_.wait_for_runs(1));
  Python::process_file(script);
  ASSERT_TRUE(host_.wait_for_runs(2));
  Python::process_text("b = 2", true);
  ASSERT_TRUE(host_.wait_for_runs(3));
  ASSERT_TRUE(jobs_done());
  const auto calls = host_.runs();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, "a = 1");
  EXPECT_FALSE(calls[0].record);
  EXPECT_EQ(job_number(calls[0].thread, "Text"), text_first);
  EXPECT_TRUE(calls[1].file);
  EXPECT_EQ(calls[1].text, script.string());
  EXPECT_EQ(job_number(calls[1].thread, "File"), file_first);
  EXPECT_EQ(calls[2].text, "b = 2");
  EXPECT_TRUE(calls[2].record);
  EXPECT_EQ(job_number(calls[2].thread, "Text"), text_first + 1);
  // Each of the three jobs, the file job included, adds one tree rebuild.
  EXPECT_EQ(host_.update_count(), rebuilds + 3);
  EXPECT_EQ(Status::running_jobs.load(), 0);
}

// User jobs run one at a time, each to its end, in the order submitted,
// whatever their kind: the first is held until everything is submitted, the
// later statements need what the ones before them bound (as typed lines do),
// and each kind's jobs are numbered in that order.
struct order_case_t {
  const char* name;
  // "text:<statement>" (process_text), "file:<name>" (process_file of a
  // script of that name) or "open:<name>" (open_file of a data file).
  std::vector<std::string> submitted;
};
using ombrix::test::PrintTo;

class PythonJobOrder : public PythonBridge, public ::testing::WithParamInterface<order_case_t> {};

TEST_P(PythonJobOrder, RunOneAfterTheOtherInTheOrderSubmitted) {
  const auto& c = GetParam();
  const fs::path folder = ombrix::test::scratch_dir("order");
  std::mutex mutex;
  std::condition_variable changed;
  bool gate_open = false;
  int running = 0;
  int most = 0;
  std::vector<std::string> journal;  // "start <text>" / "end <text>"
  // The hook runs on each job's thread. running and most measure how many jobs overlap, and
  // journal records the order in which jobs start and end.
  host_.on_run = [&](const ombrix::test::run_call_t& call) -> std::uint8_t {
    std::unique_lock lock(mutex);
    journal.push_back("start " + call.text);
    most = std::max(most, ++running);
    // The first job holds the others back until all are submitted.
    if (journal.size() == 1) changed.wait_for(lock, jobs_bound, [&] { return gate_open; });
    journal.push_back("end " + call.text);
    --running;
    return 0;
  };
  const int text_first = Python::text_jobs.load() + 1;
  const int file_first = Python::file_jobs.load() + 1;
  std::vector<std::string> expected;
  std::vector<std::string> kinds;
  for (const std::string& item : c.submitted) {
    const std::string kind = item.substr(0, item.find(':'));
    const std::string what = item.substr(kind.size() + 1);
    if (kind == "text") {
      Python::process_text(what, true);
      expected.push_back(what);
    } else if (kind == "file") {
      Python::process_file(folder / what);
      expected.push_back((folder / what).string());
    } else {
      Python::open_file(folder / what);
      // An open becomes a statement binding the identifier made from the file's stem. For example,
      // flight.csv gives flight = ombrix.Container(path='<folder>/flight.csv').
      expected.push_back(selkar::python_identifier(fs::path(what).stem().string()) + " = ombrix.Container(path='" +
                         (folder / what).string() + "')");
    }
    // Opens run as text jobs, so they share the Text numbering.
    kinds.push_back(kind == "file" ? "File" : "Text");
  }
  // Every job submitted counts as running, also those still waiting.
  EXPECT_EQ(Status::running_jobs.load(), static_cast<int>(c.submitted.size()));
  {
    std::lock_guard lock(mutex);
    // The flag is set under the mutex and the notify comes after release, so the held job cannot
    // miss the change.
    gate_open = true;
  }
  changed.notify_all();
  ASSERT_TRUE(host_.wait_for_runs(c.submitted.size()));
  ASSERT_TRUE(jobs_done());
  // The hook captures this test's locals by reference, so it is cleared before they go out of
  // scope.
  host_.on_run = nullptr;
  std::vector<std::string> in_order;
  for (const std::string& text : expected) {
    in_order.push_back("start " + text);
    in_order.push_back("end " + text);
  }
  EXPECT_EQ(journal, in_order);
  // most stays 1 only if no job started before the previous one ended.
  EXPECT_EQ(most, 1);
  const auto calls = host_.runs();
  ASSERT_EQ(calls.size(), c.submitted.size());
  // Each kind's counter advances only for jobs of that kind, in submission order.
  int texts = text_first;
  int files = file_first;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const int n = kinds[i] == "File" ? files++ : texts++;
    EXPECT_EQ(job_number(calls[i].thread, kinds[i]), n) << calls[i].thread;
  }
}

// The cases interleave text, file and open jobs, so both counters advance between each other.
const order_case_t order_cases[] = {
    {"typed_lines", {"text:import time; time.sleep(2); x = 5", "text:y = x + 1", "text:print(x, y)", "text:z = [y]"}},
    {"scripts_and_lines", {"file:first.py", "text:a = first_result", "file:second.py", "text:print(a)"}},
    {"an_open_between_lines", {"text:x = 1", "open:flight.csv", "text:flight.x = x", "file:plot.py"}},
    {"many_lines",
     {"text:v = 0", "text:v += 1", "text:v += 2", "text:v += 3", "text:v += 4", "text:v += 5", "text:v += 6",
      "text:v += 7", "text:v += 8", "text:print(v)"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PythonJobOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Containers and Results are deleted, one job each and not recorded; other
// objects stay. A key that is no plain name goes through the dictionary.
TEST_F(PythonBridge, CloseAllDeletesContainersAndResults) {
  // Two of the six objects are neither Container nor Result and must survive.
  host_.add("flight", "Container");
  host_.add("array", "Array");
  host_.add("run1", "Result");
  host_.add("other", "Container");
  // A Container whose key is no plain name.
  host_.add("x'); import os; ('", "Container");
  host_.add("series", "TimeSeries");
  Python::close_all();
  ASSERT_TRUE(host_.wait_for_runs(4));
  ASSERT_TRUE(jobs_done());
  std::multiset<std::string> texts;
  std::set<std::string> threads;
  for (const auto& call : host_.runs()) {
    texts.insert(call.text);
    threads.insert(call.thread);
    EXPECT_FALSE(call.record) << call.text;
  }
  // That key is deleted through globals() with its quotes escaped, so the key stays one string
  // literal.
  EXPECT_EQ(texts, (std::multiset<std::string>{"del flight", "del run1", "del other",
                                               "del globals()['x\\'); import os; (\\'']"}));
  // Four distinct thread names mean four separate jobs.
  EXPECT_EQ(threads.size(), 4u);
}

TEST_F(PythonBridge, OpenClipboardRecordsOneStatement) {
  Python::open_clipboard();
  ASSERT_TRUE(host_.wait_for_runs(1));
  const auto call = host_.runs().at(0);
  EXPECT_TRUE(call.record);
  const std::string prefix = "clipboard_";
  const std::string suffix = " = ombrix.create_from_clipboard()";
  ASSERT_GT(call.text.size(), prefix.size() + suffix.size());
  EXPECT_EQ(call.text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(call.text.substr(call.text.size() - suffix.size()), suffix);
  const std::string name = call.text.substr(0, call.text.size() - suffix.size());
  // The part before " = " must already be an identifier, so python_identifier leaves it unchanged.
  EXPECT_EQ(name, selkar::python_identifier(name)) << "the name is no identifier";
}

struct export_case_t {
  std::string label;
  std::vector<std::string> names;
  std::vector<std::string> texts;
  std::uint8_t code;
  int runs;  // run_text calls expected
  Status::kind_t kind;
  std::string status;
};

class PythonExport : public PythonBridge, public ::testing::WithParamInterface<export_case_t> {};

TEST_P(PythonExport, ReportsOnTheStatusBar) {
  const auto& c = GetParam();
  host_.run_text_result = c.code;
  const fs::path path = ombrix::test::scratch_dir("export") / "out'\\.txt";
  // The end time is infinite, and the path contains a quote and a backslash.
  Python::export_timeseries(path, 0.1, 1700000000.123456, std::numeric_limits<double>::infinity(), c.names, c.texts);
  // runs() is read at once, without waiting, because the export runs on the calling thread.
  const auto calls = host_.runs();
  ASSERT_EQ(static_cast<int>(calls.size()), c.runs);
  EXPECT_EQ(Status::kind(), c.kind);
  // "done" in the table expands to the message naming the path.
  const std::string status = c.status == "done" ? "Data exported to '" + path.string() + "'." : c.status;
  EXPECT_EQ(Status::text(), status);
  if (c.runs == 1) {
    EXPECT_FALSE(calls[0].record);
    // Synchronous: on this thread, no job started.
    EXPECT_EQ(job_number(calls[0].thread, "Text"), -1);
  }
}

// nothing_selected makes no run at all. Any nonzero code from run_text, here 13, reports failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonExport,
    ::testing::Values(
        export_case_t{"nothing_selected", {}, {}, 0, 0, Status::kind_t::fail, "No data was selected for export."},
        export_case_t{"exported", {"flight.a"}, {"Alt"}, 0, 1, Status::kind_t::done, "done"},
        export_case_t{
            "python_error", {"flight.a"}, {"Alt"}, 13, 1, Status::kind_t::fail, "Failure while exporting to file."}),
    [](const auto& info) { return info.param.label; });

TEST_F(PythonBridge, ExportWithoutInterpreterFails) {
  // With the interpreter not initialized, the export reports failure.
  host_.initialized = false;
  host_.run_text_result = 255;
  Python::export_container(ombrix::test::scratch_dir("export") / "out.txt", 1.0, 0.0, 10.0, "flight");
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  EXPECT_EQ(Status::text(), "Failure while exporting to file.");
}

// The export statement parses, and its numbers and texts read back exactly.
TEST_F(PythonBridge, ExportStatementReadsBackExactly) {
  const fs::path folder = ombrix::test::scratch_dir("export_statement");
  // The path holds a quote and ends in a backslash, both of which the statement must escape.
  const fs::path path = folder / "x'); import os; ('\\";
  // The texts contain a quote, a newline and a byte that is not valid UTF-8.
  Python::export_timeseries(path, 0.1, 1700000000.123456, -std::numeric_limits<double>::max(), {"flight.a", "flight.b"},
                            {"Alt 'ft'\n", "caf\xe9"});
  Python::export_container(path, 1e-7, -1.5, std::numeric_limits<double>::infinity(), "flight");
  const auto calls = host_.runs();
  ASSERT_EQ(calls.size(), 2u);
  ombrix::test::write_file(folder / "first.py", calls[0].text);
  ombrix::test::write_file(folder / "second.py", calls[1].text);
  ombrix::test::write_file(
      folder / "check.py",
      "import ast, math, os, sys\n"
      "folder = sys.argv[1]\n"
      "def call(name):\n"
      "    with open(os.path.join(folder, name), 'rb') as f:\n"
      "        tree = ast.parse(f.read().decode('utf-8'))\n"
      "    assert len(tree.body) == 1\n"
      "    c = tree.body[0].value\n"
      "    assert ast.unparse(c.func) == 'ombrix.export_to_file' and not c.args\n"
      "    return {k.arg: k.value for k in c.keywords}\n"
      "path = os.fsencode(os.path.join(folder, \"x'); import os; ('\\\\\"))\n"
      "k = call('first.py')\n"
      "assert list(k) == ['path', 'delimiter', 'step', 'tini', 'tend', 'src'], list(k)\n"
      "assert os.fsencode(ast.literal_eval(k['path'])) == path\n"
      "assert ast.literal_eval(k['delimiter']) == '\\t'\n"
      "assert ast.literal_eval(k['step']) == 0.1\n"
      "assert ast.literal_eval(k['tini']) == 1700000000.123456\n"
      "assert ast.literal_eval(k['tend']) == -1.7976931348623157e308\n"
      "assert ast.unparse(k['src']) == \"[(flight.a, \\\"Alt 'ft'\\\\n\\\"), (flight.b, 'caf\\\\udce9')]\", "
      "ast.unparse(k['src'])\n"
      "k = call('second.py')\n"
      "assert ast.literal_eval(k['step']) == 1e-7\n"
      "assert ast.literal_eval(k['tini']) == -1.5\n"
      "assert ast.unparse(k['tend']) == \"float('inf')\"\n"
      "assert ast.unparse(k['src']) == 'flight'\n"
      "print('ok')\n");
  const auto run = ombrix::os::run_and_collect(OMBRIX_PYTHON, {(folder / "check.py").string(), folder.string()});
  ASSERT_EQ(run.failed_step, nullptr);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "ok\n");
}

TEST_F(PythonBridge, ExportOfUnpairedListsIsRefused) {
  // Two names with one text are rejected before any run.
  EXPECT_THROW(Python::export_timeseries("out.txt", 1.0, 0.0, 1.0, {"a", "b"}, {"A"}), std::invalid_argument);
  EXPECT_TRUE(host_.runs().empty());
}

TEST_F(PythonBridge, SuggestedNamesFollowTheFirstContainer) {
  // With no Container yet, the PDF name starts with "pdf ".
  const std::string pdf = Python::suggest_pdf_name().string();
  EXPECT_EQ(pdf.substr(0, 4), "pdf ");
  EXPECT_EQ(pdf.substr(pdf.size() - 4), ".pdf");
  host_.add("array", "Array");
  // The Array added first is skipped, and the PNG name follows the first Container.
  host_.container = host_.add("flight", "Container");
  const std::string png = Python::suggest_png_name().string();
  EXPECT_EQ(png.substr(0, 7), "flight ");
  EXPECT_EQ(png.substr(png.size() - 4), ".png");
  // "%Y%m%d %H%M%S" between them.
  EXPECT_EQ(png.size(), std::string("flight ").size() + 15 + 4);
}

// Opening a file whose stem names a variable that held another file's
// Container binds the name anew and says so in one console line.
struct rebind_case_t {
  const char* name;
  const char* held_type;  // what "data" was before; nullptr: nothing
  const char* held_file;
  const char* opened;
  bool merge;  // opened as the first file of a merge
  std::uint8_t result;
  bool line;
};

class PythonRebind : public PythonBridge, public ::testing::WithParamInterface<rebind_case_t> {};

TEST_P(PythonRebind, OneConsoleLineWhenTheNameHeldAnotherFile) {
  const auto& c = GetParam();
  const fs::path folder = ombrix::test::scratch_dir("rebind");
  const std::string held = (folder / c.held_file).string();
  const std::string opened = (folder / c.opened).string();
  std::shared_ptr<ombrix::test::FakeObject> data;
  if (c.held_type != nullptr) {
    data = host_.add("data", c.held_type);
    data->path = {held};
  }
  // The hook plays the interpreter: on success it makes data a Container holding the opened path.
  host_.on_run = [&](const ombrix::test::run_call_t&) -> std::uint8_t {
    if (c.result != 0) return c.result;
    if (!data) data = host_.add("data", "Container");
    data->type_name = "Container";
    data->path = {opened};
    return 0;
  };
  // The console is emptied so that only this open's lines are searched.
  tb4::workspace.console.set_text("");
  if (c.merge) {
    Python::merge_files({folder / c.opened, folder / "more.csv"}, true);
  } else {
    Python::open_file(folder / c.opened);
  }
  ASSERT_TRUE(host_.wait_for_runs(1));
  ASSERT_TRUE(jobs_done());
  host_.on_run = nullptr;
  const std::string console = tb4::workspace.console.text();
  const std::string line = "Variable 'data' now holds '" + opened + "' (it held '" + held + "')\n";
  EXPECT_EQ(console.find(line) != std::string::npos, c.line) << console;
  // find and rfind agree only if "now holds" occurs at most once.
  EXPECT_EQ(console.find("now holds") == console.rfind("now holds"), true) << console;
  ASSERT_EQ(host_.runs().size(), 1u);
  // Whatever data held before, the statement binds data to a new Container.
  EXPECT_EQ(host_.runs()[0].text.rfind("data = ombrix.Container(path=", 0), 0u) << host_.runs()[0].text;
}

// The line appears only when data held a Container of another file and the open succeeded. The
// same file, no earlier object, an Array, or result 13 each give none.
const rebind_case_t rebind_cases[] = {
    {"another_file", "Container", "data.h5", "data.parquet", false, 0, true},
    {"another_file_merged", "Container", "data.h5", "data.parquet", true, 0, true},
    {"the_same_file", "Container", "data.h5", "data.h5", false, 0, false},
    {"a_new_name", nullptr, "data.h5", "data.parquet", false, 0, false},
    {"not_a_container", "Array", "data.h5", "data.parquet", false, 0, false},
    {"the_open_failed", "Container", "data.h5", "data.parquet", false, 13, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PythonRebind, ::testing::ValuesIn(rebind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PythonBridge, OutputReachesTheConsoleWithoutCarriageReturns) {
  // CR is removed both in CRLF and alone, so "one\r\ntwo\r" reads "one\ntwo".
  Python::append_stdout("one\r\ntwo\r");
  Python::write_stderr("bad\r\n");
  const std::string text = tb4::workspace.console.text();
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("one\ntwo"), std::string::npos) << text;
  EXPECT_NE(text.find("bad\n"), std::string::npos) << text;
}

// The output notice is set by the main thread's frame when another view shows.
TEST_F(PythonBridge, OutputNoticeFollowsTheView) {
  for (const auto view : {tb4::view_console, tb4::view_editor}) {
    tb4::workspace.view = view;
    tb4::workspace.output.badge_on = false;
    // Output from another thread only appends. The notice stays off until the main thread's
    // note_output.
    std::thread([] { Python::append_stdout("printed\n"); }).join();
    EXPECT_FALSE(tb4::workspace.output.badge_on);
    tb4::workspace.note_output();
    // note_output turns the notice on only while a view other than the console shows.
    EXPECT_EQ(tb4::workspace.output.badge_on, view != tb4::view_console);
  }
  // The view is shared state and is restored for later tests.
  tb4::workspace.view = tb4::view_console;
}

TEST_F(PythonBridge, InitializeRoutesOutputToTheConsole) {
  Python::initialize();
  // After initialize, the host's stdout and stderr reach the console with CR stripped.
  host_.emit_stdout("from print\r\n");
  host_.emit_stderr("from an error\r\n");
  EXPECT_NE(tb4::workspace.console.text().find("from print\n"), std::string::npos);
  EXPECT_NE(tb4::workspace.console.text().find("from an error\n"), std::string::npos);
}

TEST_F(PythonBridge, AFailedStartIsLoggedAndShownAndTheWindowGoesOn) {
  host_.initialize_error = "Could not import ombrix module";
  Python::initialize();
  // After a failed start, host output is not routed to the console.
  host_.emit_stdout("never routed\n");
  EXPECT_EQ(log_.count("Could not import ombrix module"), 1);
  EXPECT_NE(tb4::workspace.console.text().find("Could not import ombrix module\n"), std::string::npos);
  EXPECT_EQ(tb4::workspace.console.text().find("never routed"), std::string::npos);
}

// The real-time reader, driven by a fake clock: every sleep moves it on and
// then applies the case's script of events (counted in sleeps).
struct realtime_case_t {
  std::string label;
  bool object_made;  // the Container statement binds its object
  int online_at;     // sleeps before the flag goes online; -1 never
  int offline_at;    // sleeps before it goes offline again; -1 never
  int vanish_at;     // sleeps before the object disappears; -1 never
  int starts, reads, stops, sleeps;
};

class PythonRealtime : public PythonBridge, public ::testing::WithParamInterface<realtime_case_t> {};

TEST_P(PythonRealtime, FollowsTheOnlineFlag) {
  const auto& c = GetParam();
  // The quote and the space in the plugin name test both escaping and identifier making.
  const fs::path plugin = ombrix::test::scratch_dir("rt") / "live' feed.so";
  std::shared_ptr<ombrix::test::FakeObject> object;
  std::string bound;
  host_.on_run = [&](const ombrix::test::run_call_t& call) -> std::uint8_t {
    // The bound name is everything before " = " in the statement.
    bound = call.text.substr(0, call.text.find(" = "));
    if (c.object_made) object = host_.add(bound, "Container");
    return 0;
  };
  // An online_at of 0 means the flag is online before the first poll.
  std::atomic<bool> online = c.online_at == 0;
  std::int64_t now = 0;
  std::vector<std::chrono::milliseconds> sleeps;
  Python::realtime_env_t env;
  env.online = [&] { return online.load(); };
  env.now_ns = [&] { return now; };
  // Each sleep advances the fake clock by its length, then applies the events scheduled for that
  // sleep count.
  env.sleep = [&](std::chrono::milliseconds wait) {
    sleeps.push_back(wait);
    now += std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    const int n = static_cast<int>(sleeps.size());
    if (n == c.online_at) online = true;
    if (n == c.offline_at) online = false;
    // Removing the object by name makes the reader lose it mid-run.
    if (n == c.vanish_at) std::erase_if(host_.objects(), [&](const auto& o) { return o->get_name() == bound; });
  };
  const int calculations = tb4::workspace.cronos.calculations;
  tb4::global_time = 0.0;

  // run_realtime returns once the reader ends. 500 shows up as the statement's samples, and 250 as
  // the sleep after each read.
  std::thread([&] { Python::run_realtime({plugin, 500, 250}, env); }).join();

  const auto calls = host_.runs();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].record);
  // The thread name is cut to 15 bytes.
  EXPECT_EQ(calls[0].thread, "ombrix Real-Tim");
  // The single quote in the plugin path is escaped as \'.
  EXPECT_EQ(calls[0].text.substr(bound.size()), " = ombrix.Container(plugin='" + plugin.parent_path().string() +
                                                    "/live\\' feed.so', realtime=True, "
                                                    "samples=500)");
  // The quote and the space each became '_'.
  EXPECT_EQ(bound.substr(0, 10), "live__feed");
  EXPECT_EQ(static_cast<int>(sleeps.size()), c.sleeps);
  for (std::size_t i = 0; i < sleeps.size(); ++i) {
    const bool waiting = c.online_at < 0 || static_cast<int>(i) < c.online_at;
    // Polls before going online sleep 100 ms. Once online, each read is followed by a 250 ms
    // sleep.
    EXPECT_EQ(sleeps[i].count(), waiting ? 100 : 250) << i;
  }
  if (object != nullptr) {
    EXPECT_EQ(object->count_calls("rt_start"), c.starts);
    EXPECT_EQ(object->count_calls("rt_read"), c.reads);
    EXPECT_EQ(object->count_calls("rt_stop"), c.stops);
  }
  // The time bar and charts move only on the main thread, once per read.
  EXPECT_EQ(tb4::workspace.cronos.calculations, calculations);
  EXPECT_EQ(tb4::global_time, 0.0);
  selkar::tasks::drain();
  if (c.reads == 0) {
    EXPECT_EQ(tb4::workspace.cronos.calculations, calculations);
  } else {
    EXPECT_GE(tb4::workspace.cronos.calculations, calculations + c.reads);
  }
  // Once the reader has started, global_time equals the largest finite double.
  EXPECT_EQ(tb4::global_time, c.starts > 0 ? 1.7976931348623157e308 : 0.0);
  EXPECT_EQ(Status::running_jobs.load(), 0);
}

// In online_then_offline, the reader sleeps 100 ms three times, goes online, starts and reads,
// sleeps 250 ms and reads again. The fifth sleep takes it offline, so it stops: 1 start, 2 reads,
// 1 stop. In object_vanishes the object is gone before it can stop. object_never_made never
// starts. online_at_the_last_poll comes online after the 49th poll, so it still starts, reads once
// and stops.
INSTANTIATE_TEST_SUITE_P(Cases, PythonRealtime,
                         ::testing::Values(
                             // 5 s of 100 ms polls, then the thread gives up; the container stays.
                             realtime_case_t{"never_online", true, -1, -1, -1, 0, 0, 0, 50},
                             realtime_case_t{"online_then_offline", true, 3, 5, -1, 1, 2, 1, 5},
                             realtime_case_t{"already_online", true, 0, 1, -1, 1, 1, 1, 1},
                             realtime_case_t{"object_vanishes", true, 2, -1, 3, 1, 1, 0, 3},
                             realtime_case_t{"object_never_made", false, 1, -1, -1, 0, 0, 0, 1},
                             realtime_case_t{"online_at_the_last_poll", true, 49, 50, -1, 1, 1, 1, 50}),
                         [](const auto& info) { return info.param.label; });

}  // namespace
