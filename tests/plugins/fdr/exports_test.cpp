// The built plug-in, loaded with dlopen and driven through its exports as a
// host does.
#include <dlfcn.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/python/plugin_contract.h"
#include "tests/plugins/fdr/fdr_support.h"

namespace fdrdeck::test {

namespace {

// The library stays loaded for the whole run, as in a host.
void* library() {
  // Opened once, on the first call, and held in a function-local static, so every export comes
  // from one load for the whole run. RTLD_NOW resolves all of the plug-in's symbols at load time,
  // so an unresolved one makes dlopen fail here rather than at a later call. A failed load leaves
  // the handle null for the rest of the run, with no retry.
  static void* handle = dlopen(OMBRIX_FDRDECK, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// Looks an export up by name on each call and casts it to the function-pointer type F taken from
// plugin_contract.h.
template <typename F>
F get(const char* name) {
  void* address = library() == nullptr ? nullptr : dlsym(library(), name);
  // Throwing when the library failed to load or lacks the symbol makes the calling test fail with
  // the export's name, instead of calling through a null pointer.
  if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
  return reinterpret_cast<F>(address);
}

// Lets a possibly null C string take part in EXPECT_EQ as a std::string. Null becomes "<null>", so
// a null answer never equals an expected empty text.
std::string text(const char* t) { return t == nullptr ? "<null>" : t; }

// The messages belong to the calling thread; each is copied into a std::string at once.
std::string error() { return get<GetErrorMessage_t>("GetErrorMessage")(); }
std::string info() { return get<GetInfoMessage_t>("GetInfoMessage")(); }

// The table path is the one config value, at index 0 of a null-terminated array. Both pointers
// stay valid only while the caller's strings live, which covers the call.
uint8_t initialize(const std::string& data, const std::string& table) {
  const char* values[] = {table.c_str(), nullptr};
  return get<Initialize_t>("Initialize")(data.c_str(), values);
}

// Data paths that are unknown, refused or terminated give 0, as the tests below expect.
uint32_t count_of(const std::string& data) {
  return get<GetParameterCount_t>("GetParameterCount")(data.c_str());
}

// Holds Load's result code and its three out-parameters in one value.
struct loaded_t {
  uint8_t result;
  uint64_t count;
  double* times;
  double* values;
};

loaded_t load(const std::string& data, uint64_t index) {
  // Everything starts at zero or null, so a Load that writes nothing leaves recognisable values.
  loaded_t out{0, 0, nullptr, nullptr};
  out.result = get<Load_t>("Load")(data.c_str(), index, &out.count, &out.times, &out.values);
  return out;
}

// Returns 0 when the data path was open and is now forgotten, and 1 otherwise.
uint8_t terminate(const std::string& data) { return get<Terminate_t>("Terminate")(data.c_str()); }

// The writer's recording, cut to its whole blocks or kept with its cut tail.
std::string recording_bytes(bool whole) {
  std::ifstream in(dfd_dir() / "flight.dfd", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Truncates to a multiple of 4096 bytes, one block each. The fixture's 12 blocks plus a
  // 4000-byte tail, 53152 bytes, become 53152 / 4096 * 4096 = 49152.
  if (whole) bytes.resize(bytes.size() / 4096 * 4096);
  return bytes;
}

// A copy of the writer's recording, whole blocks only (a cut tail adds a note
// to the info message), under a path of this test's own.
std::string recording(const std::string& name) {
  // The plug-in's calls are keyed by the data path. A name of its own keeps each test's open
  // record apart from those of other tests and threads.
  const auto path = ombrix::test::scratch_dir("exports-" + name) / (name + ".dfd");
  ombrix::test::write_file(path, recording_bytes(true));
  return path.string();
}

std::string writer_table() { return (dfd_dir() / "table.tsv").string(); }

// One call to a text export and its expected answer. `call` is a std::function so each case can
// pass its own index or path.
struct text_case_t {
  const char* label;
  std::function<const char*()> call;
  const char* want;  // null: no text
};

void PrintTo(const text_case_t& c, std::ostream* os) { *os << c.label; }

// A config key and hint exist only for index 0, matching GetConfigCount of 1, while GetConfigType
// answers "file" for any index, 5 included. GetParameterName gives null for a path never opened
// and for a null path.
const std::vector<text_case_t> kTextCases = {
    {"name", [] { return get<GetPluginName_t>("GetPluginName")(); }, "Flight Data Recorder - DFD file"},
    {"version", [] { return get<GetPluginVersion_t>("GetPluginVersion")(); }, "1.0.2"},
    {"author", [] { return get<GetPluginAuthor_t>("GetPluginAuthor")(); }, "Author Example"},
    {"date", [] { return get<GetPluginDate_t>("GetPluginDate")(); }, "Dec  3 2024"},
    {"extension", [] { return get<GetPluginExtension_t>("GetPluginExtension")(); }, "*.dfd"},
    {"html", [] { return get<GetPluginHTML_t>("GetPluginHTML")(); },
     "Read data from a Flight Data Recorder (.dfd file)"},
    {"key_0", [] { return get<GetConfigKey_t>("GetConfigKey")(0); }, "Arinc 717 Data Frame"},
    {"key_1", [] { return get<GetConfigKey_t>("GetConfigKey")(1); }, nullptr},
    {"hint_0", [] { return get<GetConfigHint_t>("GetConfigHint")(0); },
     "Path to the table (as .tsv) listing the mapping of the Arinc 717"},
    {"hint_1", [] { return get<GetConfigHint_t>("GetConfigHint")(1); }, nullptr},
    {"type_0", [] { return get<GetConfigType_t>("GetConfigType")(0); }, "file"},
    {"type_5", [] { return get<GetConfigType_t>("GetConfigType")(5); }, "file"},
    {"name_of_unknown_path", [] { return get<GetParameterName_t>("GetParameterName")("/nowhere.dfd", 0); },
     nullptr},
    {"name_of_null_path", [] { return get<GetParameterName_t>("GetParameterName")(nullptr, 0); }, nullptr},
};

class ExportTexts : public ::testing::TestWithParam<text_case_t> {};

// Both sides go through text(), so an expected null matches only a null answer, never "".
TEST_P(ExportTexts, Answer) { EXPECT_EQ(text(GetParam().call()), text(GetParam().want)); }

INSTANTIATE_TEST_SUITE_P(Fdr, ExportTexts, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct compatible_case_t {
  const char* label;
  const char* path;
  bool accepted;
};

void PrintTo(const compatible_case_t& c, std::ostream* os) { *os << c.label; }

// Acceptance rests only on the last three characters being "dfd" or "DFD". No dot is needed and
// mixed case fails. A trailing blank leaves "fd " at the end. Strings shorter than three
// characters, the empty string and null are all refused.
const std::vector<compatible_case_t> kCompatibleCases = {
    {"lower_case", "/data/flight.dfd", true},
    {"upper_case", "/data/FLIGHT.DFD", true},
    {"without_dot", "xdfd", true},
    {"three_characters", "dfd", true},
    {"mixed_case", "/data/flight.Dfd", false},
    {"blank_after", "/data/flight.dfd ", false},
    {"two_characters", "fd", false},
    {"other_extension", "/data/flight.csv", false},
    {"empty", "", false},
    {"null", nullptr, false},
};

class Compatible : public ::testing::TestWithParam<compatible_case_t> {};

TEST_P(Compatible, ByTheLastThreeCharacters) {
  EXPECT_EQ(get<IsCompatible_t>("IsCompatible")(GetParam().path) != 0, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Fdr, Compatible, ::testing::ValuesIn(kCompatibleCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FdrExports, NoLiveSourceExports) {
  // Asserting the load first lets dlerror explain a failed dlopen. dlsym is called directly below
  // because get would throw for the absent exports.
  ASSERT_NE(library(), nullptr) << dlerror();
  EXPECT_EQ(dlsym(library(), "Start"), nullptr);
  EXPECT_EQ(dlsym(library(), "Stop"), nullptr);
  EXPECT_EQ(get<GetConfigCount_t>("GetConfigCount")(), 1u);
}

TEST(FdrExports, MissingTableFailsWithItsMessageOnThisThreadOnly) {
  const std::string data = recording("missing");
  const std::string table = (ombrix::test::home() / "no-table.tsv").string();
  // A failing Initialize returns 1 and sets the error message of this thread only.
  EXPECT_EQ(initialize(data, table), 1);
  EXPECT_EQ(error(), "File '" + table + "' does not exist\n");
  std::string other = "unset";
  // The lambda captures `other` by reference, and join completes before it is read. A new thread
  // sees an empty error.
  std::thread([&] { other = error(); }).join();
  EXPECT_EQ(other, "");
  // A successful Initialize empties both messages.
  EXPECT_EQ(initialize(data, writer_table()), 0);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(info(), "");
}

TEST(FdrExports, MissingValuesFailLikeAnEmptyTablePath) {
  const std::string data = recording("values");
  // The first entry of `none` is already the terminating null, so no table path is given.
  const char* none[] = {nullptr};
  EXPECT_EQ(get<Initialize_t>("Initialize")(data.c_str(), none), 1);
  EXPECT_EQ(error(), "File '' does not exist\n");
  // A null values array is read the same way, as the empty path "".
  EXPECT_EQ(get<Initialize_t>("Initialize")(data.c_str(), nullptr), 1);
  EXPECT_EQ(error(), "File '' does not exist\n");
  // A directory path also fails with 1; its message is not checked here.
  EXPECT_EQ(initialize(data, ombrix::test::home().string()), 1) << "a folder is no table";
}

// One shape of data file and what Initialize must answer for it with the writer's table.
struct recording_case_t {
  const char* label;
  // Makes the data file at the path; null: nothing is made.
  void (*make)(const std::filesystem::path&);
  uint8_t result;
  std::string error;  // "{}" stands for the data path
  std::string info;
};

void PrintTo(const recording_case_t& c, std::ostream* os) { *os << c.label; }

// Replaces the first "{}" only; a text without one, such as "", comes back unchanged.
std::string filled(std::string text, const std::string& path) {
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, path);
  return text;
}

// Failing shapes cover several cases: an empty file, 3000 bytes (less than one 4096-byte block),
// and 40000 bytes of 0xAB (nine blocks and a 3136-byte tail). They also cover a directory, a FIFO
// and a path never made. Only the two good shapes return 0, the cut one adding its note to the
// info message.
const std::vector<recording_case_t> kRecordingCases = {
    {"whole_blocks", [](const auto& p) { ombrix::test::write_file(p, recording_bytes(true)); }, 0, "", ""},
    {"cut_tail_noted", [](const auto& p) { ombrix::test::write_file(p, recording_bytes(false)); }, 0, "",
     "File '{}' ends in a cut block: its last 4000 bytes are not read\n"},
    {"empty", [](const auto& p) { ombrix::test::write_file(p, ""); }, 1, "File '{}' is empty\n", ""},
    {"shorter_than_a_block", [](const auto& p) { ombrix::test::write_file(p, std::string(3000, '\x02')); }, 1,
     "File '{}' is not a flight-data recording\n", ""},
    {"no_word_block", [](const auto& p) { ombrix::test::write_file(p, std::string(40000, '\xAB')); }, 1,
     "File '{}' is not a flight-data recording\n", ""},
    {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, 1, "File '{}' is not a regular file\n",
     ""},
    {"fifo", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 1, "File '{}' is not a regular file\n",
     ""},
    {"missing", nullptr, 1, "File '{}' does not exist\n", ""},
};

class RecordingCheck : public ::testing::TestWithParam<recording_case_t> {};

// Initialize refuses a file that is no recording, whatever the table, and
// notes a cut block at the end of one.
TEST_P(RecordingCheck, AtInitialize) {
  const recording_case_t& c = GetParam();
  // Each case gets a folder named after its label, so a file made by one case is never seen by
  // another.
  const auto path = ombrix::test::scratch_dir(std::string("recording-") + c.label) / "data.dfd";
  if (c.make != nullptr) c.make(path);
  EXPECT_EQ(initialize(path.string(), writer_table()), c.result);
  EXPECT_EQ(error(), filled(c.error, path.string()));
  EXPECT_EQ(info(), filled(c.info, path.string()));
  // A successful Initialize holds every parameter of the writer's table. A refused file holds
  // nothing, so its count is 0.
  EXPECT_EQ(count_of(path.string()), c.result == 0 ? oracle().at("names").size() : 0u);
  // Its result is not checked. It releases a held record so later cases start with no open file;
  // refused files have nothing to release.
  terminate(path.string());
}

INSTANTIATE_TEST_SUITE_P(Fdr, RecordingCheck, ::testing::ValuesIn(kRecordingCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FdrExports, SecondInitializeKeepsTheFirstTable) {
  const std::string data = recording("twice");
  ASSERT_EQ(initialize(data, writer_table()), 0);
  // A second Initialize of a path already open succeeds but keeps the first table. The
  // one-parameter OTHER table changes neither the count nor the names.
  EXPECT_EQ(initialize(data, write_body(line({.words = "5", .name = "OTHER"})).string()), 0);
  const auto names = oracle().at("names").get<std::vector<std::string>>();
  ASSERT_EQ(count_of(data), names.size());
  for (uint32_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(text(get<GetParameterName_t>("GetParameterName")(data.c_str(), i)), names[i]);
  // The index equal to the count is past the end and gives null.
  EXPECT_EQ(get<GetParameterName_t>("GetParameterName")(data.c_str(), names.size()), nullptr);
}

TEST(FdrExports, TableWithoutParametersIsReadAgain) {
  const std::string data = recording("again");
  const auto empty = ombrix::test::home() / "empty.tsv";
  // header() alone: eleven header lines and no parameter line.
  ombrix::test::write_file(empty, header());
  EXPECT_EQ(initialize(data, empty.string()), 0);
  EXPECT_EQ(count_of(data), 0u);
  // Unlike the test above, a held record with no parameters is replaced when Initialize is called
  // again.
  EXPECT_EQ(initialize(data, writer_table()), 0);
  EXPECT_EQ(count_of(data), oracle().at("names").size());
}

TEST(FdrExports, TableNotesAreTheInfoMessage) {
  const std::string data = recording("notes");
  // Word 3000 is stored 0-based as 2999, past the word range, so the reader notes it; word 5 is in
  // range.
  const auto table =
      write_body(line({.words = "3000", .name = "FAR"}) + line({.words = "5", .name = "NEAR"}));
  EXPECT_EQ(initialize(data, table.string()), 0);
  EXPECT_EQ(info(), "Word value 2999 for FAR is too large.\n");
  // FAR is still listed at index 0. Loading it succeeds with no samples, and the Load empties the
  // info message.
  const loaded_t far = load(data, 0);
  EXPECT_EQ(far.result, 0);
  EXPECT_EQ(far.count, 0u);
  EXPECT_EQ(info(), "");
  // NEAR takes word 5 in every subframe: one sample for each of the recording's 12 blocks.
  EXPECT_EQ(load(data, 1).count, 12u);
}

// Messages far longer than a page keep every note whole, in order.
struct long_message_case_t {
  const char* label;
  // Calls Initialize on a data file of its own and returns the wanted
  // message; `which` is the message to read.
  std::string (*run)();
  std::string (*which)();
};

void PrintTo(const long_message_case_t& c, std::ostream* os) { *os << c.label; }

// In the first case, two hundred notes of about 65 bytes each, in table order with the cut-block
// note last, pass 4096 bytes. In the second, the 6000-character table name alone does.
const std::vector<long_message_case_t> kLongMessageCases = {
    {"info_with_200_table_notes_and_a_cut_block",
     [] {
       const auto path = ombrix::test::scratch_dir("long-info") / "cut.dfd";
       ombrix::test::write_file(path, recording_bytes(false));
       std::string body, want;
       for (int i = 0; i < 200; ++i) {
         const std::string name = "PARAMETER_WITH_A_LONG_NAME_" + std::to_string(i);
         body += line({.words = std::to_string(3000 + i), .name = name});
         want += "Word value " + std::to_string(2999 + i) + " for " + name + " is too large.\n";
       }
       want += "File '" + path.string() + "' ends in a cut block: its last 4000 bytes are not read\n";
       // Initialize on the cut recording must still succeed, since table notes and the cut block
       // only add to the info message.
       EXPECT_EQ(initialize(path.string(), write_body(body).string()), 0);
       return want;
     },
     info},
    {"error_naming_a_long_table_path",
     [] {
       const std::string table = (ombrix::test::home() / std::string(6000, 't')).string();
       EXPECT_EQ(initialize(recording("long-error"), table), 1);
       return "File '" + table + "' does not exist\n";
     },
     error},
};

class LongMessage : public ::testing::TestWithParam<long_message_case_t> {};

TEST_P(LongMessage, IsKeptWhole) {
  // run must come first: it calls Initialize on this thread, whose message `which` then reads.
  const std::string want = GetParam().run();
  // Guards that the expected text really passes 4096 bytes, so keeping long messages whole is what
  // gets checked.
  ASSERT_GT(want.size(), 4096u);
  EXPECT_EQ(GetParam().which(), want);
}

INSTANTIATE_TEST_SUITE_P(Fdr, LongMessage, ::testing::ValuesIn(kLongMessageCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Every parameter loads the writer's samples; a second Load hands out the
// same arrays.
TEST(FdrExports, LoadDecodesOnceAndKeepsTheArrays) {
  const std::string data = recording("load");
  ASSERT_EQ(initialize(data, writer_table()), 0);
  const auto names = oracle().at("names").get<std::vector<std::string>>();
  for (uint32_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const loaded_t first = load(data, i);
    ASSERT_EQ(first.result, 0);
    const auto& want = oracle().at("parameters").at(names[i]);
    // Load's arrays hold `count` doubles each; copying them into vectors compares them with the
    // writer's samples.
    EXPECT_EQ(std::vector<double>(first.times, first.times + first.count),
              want.at("times").get<std::vector<double>>());
    EXPECT_EQ(std::vector<double>(first.values, first.values + first.count),
              want.at("values").get<std::vector<double>>());
    const loaded_t second = load(data, i);
    // Equal pointers show that the second Load neither decodes again nor hands out new arrays; the
    // plug-in keeps them for the parameter.
    EXPECT_EQ(second.times, first.times);
    EXPECT_EQ(second.values, first.values);
    EXPECT_EQ(second.count, first.count);
  }
}

TEST(FdrExports, IndexBeyondTheCountFailsWithoutMessage) {
  const std::string data = recording("index");
  ASSERT_EQ(initialize(data, writer_table()), 0);
  const uint32_t n = count_of(data);
  // Index n is one past the end. 1 << 32 would read as the valid index 0 if cut to 32 bits. The
  // all-ones value is the largest index.
  for (const uint64_t index : {uint64_t{n}, uint64_t{1} << 32, ~uint64_t{0}}) {
    const loaded_t out = load(data, index);
    EXPECT_EQ(out.result, 1) << index;
    // An index out of range fails without setting an error message.
    EXPECT_EQ(error(), "") << index;
  }
}

TEST(FdrExports, TerminateForgetsTheFile) {
  const std::string data = recording("terminate");
  ASSERT_EQ(initialize(data, writer_table()), 0);
  EXPECT_EQ(terminate(data), 0);
  // The second Terminate of the same path fails because the record is gone, and its count goes
  // with it.
  EXPECT_EQ(terminate(data), 1);
  EXPECT_EQ(count_of(data), 0u);
  // A path never opened also gives 1.
  EXPECT_EQ(terminate("/never/opened.dfd"), 1);
}

TEST(FdrExports, NullPathsAreRefused) {
  uint64_t count = 0;
  double *times = nullptr, *values = nullptr;
  const std::string table = writer_table();
  // Only the data path is null in these calls, and the table is real, so the null path alone
  // causes each refusal.
  const char* table_values[] = {table.c_str()};
  EXPECT_EQ(get<Initialize_t>("Initialize")(nullptr, table_values), 1);
  EXPECT_EQ(get<GetParameterCount_t>("GetParameterCount")(nullptr), 0u);
  EXPECT_EQ(get<Load_t>("Load")(nullptr, 0, &count, &times, &values), 1);
  EXPECT_EQ(get<Terminate_t>("Terminate")(nullptr), 1);
}

// Each thread reads the messages of its own calls.
TEST(FdrExports, MessagesArePerThread) {
  // Four threads each call Initialize 50 times with a missing table of their own. Each slot of
  // `seen` is written by its own thread only.
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      const std::string table = "/missing/table" + std::to_string(t) + ".tsv";
      // The data files are never made, yet the expected message names the table, so a missing
      // table is reported before the data file is looked at.
      for (int k = 0; k < 50; ++k) initialize("/data/thread" + std::to_string(t) + ".dfd", table);
      // Read after the 50 calls, this is the last failure of this thread, untouched by the other
      // threads' calls.
      seen[t] = error();
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t t = 0; t < seen.size(); ++t)
    EXPECT_EQ(seen[t], "File '/missing/table" + std::to_string(t) + ".tsv' does not exist\n");
}

// Threads open, load and close different files at once.
TEST(FdrExports, ThreadsReadDifferentFilesAtOnce) {
  const auto names = oracle().at("names").get<std::vector<std::string>>();
  // Three copies of the recording under different paths, so each thread opens, loads and closes a
  // file of its own.
  std::vector<std::string> files = {recording("thread-a"), recording("thread-b"), recording("thread-c")};
  // Each thread increments only its own entry, so the counts need no lock. All zeros after join
  // mean every Initialize, Load and Terminate succeeded with the writer's sample counts.
  std::vector<int> wrong(files.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < files.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        // Terminate at the end of each of the five rounds lets the next round's Initialize open
        // the file anew.
        if (initialize(files[t], writer_table()) != 0) ++wrong[t];
        for (uint32_t i = 0; i < names.size(); ++i) {
          const loaded_t out = load(files[t], i);
          const std::size_t want = oracle().at("parameters").at(names[i]).at("values").size();
          if (out.result != 0 || out.count != want) ++wrong[t];
        }
        if (terminate(files[t]) != 0) ++wrong[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(files.size(), 0));
}

}  // namespace

}  // namespace fdrdeck::test
