// The model file: save and load round trip (root absent, children under 0,
// keys in order), the same file opened and run by the module, unknown types,
// loads that fail and keep the model being edited, saves that fail and keep
// the previous file, and referenced models (new ids, refused cycles, the
// depth limit).
#include "ui/modelbuilder/model_json.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "base/services/config.h"
#include "base/services/utc.h"
#include "tests/support/temp_home.h"
#include "tests/ui/modelbuilder/model_file_fixture.h"
#include "ui/shell/autosave.h"
#include "ui/workspace/tb4_class.h"

namespace fs = std::filesystem;
namespace tb3 = selkar::tb3;
using ombrix::test::drop;
using ombrix::test::read_file;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

namespace {

// Exact status text expected when following references leads back to a file already being loaded.
constexpr const char* includes_itself = "Reference model includes itself.";
// Exact status text expected when a chain of referenced files passes the loader's depth limit.
constexpr const char* too_deep = "Reference models are nested too deeply.";

// Returns an empty list when no config file exists yet, so a test where nothing was recorded reads
// a size of 0 without loading anything.
std::vector<trenka::config::recent_entry_t> recent() {
  if (!fs::exists(trenka::sys::config_path())) return {};
  trenka::config::config_t cfg;
  trenka::config::load_lite_unsafe(cfg);
  return cfg.recent;
}

// Only stores the value; where a block must react to it, as a refsys to its path, the caller
// follows with update_from_properties.
void set_text(tb3::ViewBlock& view, const std::string& key, const char* value) {
  view.properties->properties[key].value = var_t(value);
}

// A referenced model with small ids: inport 1 -> abs 2 -> outport 3, and a
// link 1 -> 9 to a block it does not have.
constexpr const char* small_reference = R"({
  "blocks": [
    {"inport": {"id": 1, "parent": 0, "name": "in", "x": 1, "y": 2, "w": 30, "h": 30, "nIn": 0, "nOut": 1,
                "properties": {"portNumber": {"kind": 10, "value": 0}}}},
    {"abs": {"id": 2, "parent": 0, "name": "abs", "x": 3, "y": 1, "w": 70, "h": 34, "nIn": 1, "nOut": 1}},
    {"outport": {"id": 3, "parent": 0, "name": "out", "x": 9, "y": 2, "w": 30, "h": 30, "nIn": 1, "nOut": 0,
                 "properties": {"portNumber": {"kind": 10, "value": 0}}}}
  ],
  "links": [
    {"srcId": 1, "dstId": 2, "srcPort": 0, "dstPort": 0, "name": "a", "points": [[1, 2], [3, 1]]},
    {"srcId": 2, "dstId": 3, "srcPort": 0, "dstPort": 0, "name": "b", "points": [[2, 3], [9, 2]]},
    {"srcId": 1, "dstId": 9, "srcPort": 0, "dstPort": 0, "name": "c", "points": [[1, 9], [9, 1]]}
  ],
  "model": {"tf": {"kind": 12, "value": 99.0}}
})";

// Adds build_sample, a model with one plain subsystem and one referenced model, to the shared
// fixture.
class ModelFile : public ombrix::test::ModelFileFixture {
 protected:
  // sine -> S(inport -> abs -> outport) -> "out", sine -> R -> "ref", R
  // referencing the small model above; tf 2, ts 0.25.
  void build_sample(const fs::path& folder) {
    // The referenced file must exist before the refsys names it, because update_from_properties
    // below reads it at once.
    const fs::path reference = folder / "reference.txt";
    write_file(reference, small_reference);
    auto sine = drop(root(), "sinewave", 10, 20);
    set_text(*sine, "frequency", "1.0");
    auto s = std::make_shared<tb3::ViewBlockSubSys>();
    s->properties->x = 150;
    s->properties->y = 20;
    // The name is chosen before insertion, against the root's children, which yields the "subsys0"
    // the save test expects.
    root().unique_name(*s);
    root().insert_block(s, false);
    auto in = drop(*s, "inport", 0, 0);
    auto abs = drop(*s, "abs", 100, 0);
    auto out = drop(*s, "outport", 200, 0);
    connect(*s, *in, 0, *abs, 0);
    connect(*s, *abs, 0, *out, 0);
    auto r = drop(root(), "refsys", 150, 150);
    set_text(*r, "path", reference.c_str());
    // Loads the three blocks of small_reference into R; the link from block 1 to block 9 has no
    // target there and is dropped.
    r->update_from_properties();
    auto to_out = drop(root(), "to_workspace", 300, 20);
    // Renamed so the module run reports the two series under "out" and "ref".
    to_out->properties->name = "out";
    auto to_ref = drop(root(), "to_workspace", 300, 150);
    to_ref->properties->name = "ref";
    // sine feeds both S and R, and each result goes to its own to_workspace block, so the two
    // paths can be compared sample by sample.
    connect(root(), *sine, 0, *s, 0);
    connect(root(), *s, 0, *to_out, 0);
    connect(root(), *sine, 0, *r, 0);
    connect(root(), *r, 0, *to_ref, 0);
    // Kept as text; the save writes them as tf 2 and ts 0.25.
    tb3::model_builder.times.end = "2";
    tb3::model_builder.times.period = "0.25";
  }
};

TEST_F(ModelFile, SaveThenLoadGivesTheSameModel) {
  const fs::path folder = scratch_dir("model");
  build_sample(folder);
  // Twenty lines: the root and its 4 links, sine, S with its 3 blocks and 2 links, R with its 3
  // blocks and the 2 links that kept a target, and the two to_workspace blocks (1+4+1+6+6+2).
  const std::vector<std::string> before = describe(root());
  ASSERT_EQ(before.size(), 20u) << testing::PrintToString(before);

  const fs::path path = folder / "model.txt";
  // save returns 0 on success; the failure tests below expect 255.
  ASSERT_EQ(tb3::json::save(path), 0);
  EXPECT_EQ(selkar::Status::text(), "Saved to " + path.string() + ".");
  const std::string text = read_file(path);
  const nlohmann::json doc = nlohmann::json::parse(text);
  // Indent 2, keys in order, one line end.
  EXPECT_EQ(text, doc.dump(2) + "\n");
  // tf comes from times.end "2".
  EXPECT_EQ(doc.at("model").at("tf").at("value"), 2.0);
  // Neither the root nor the blocks of the referenced model are written.
  std::vector<std::string> written;
  // Each element of "blocks" is an object with a single key, the block type, whose value holds the
  // fields; begin().value() takes that one value.
  for (const auto& element : doc.at("blocks")) {
    const auto& block = element.begin().value();
    EXPECT_NE(block.at("id"), 0u);
    // Holders are looked up in the model still in memory. The list has eight entries, so R's three
    // children are not written.
    written.push_back(block.at("name").get<std::string>() + "<" + holder_name(block.at("parent").get<std::uint64_t>()));
  }
  const std::vector<std::string> expected = {"sinewave0<mainsys", "subsys0<mainsys", "inport0<subsys0", "abs0<subsys0",
                                             "outport0<subsys0",  "refsys0<mainsys", "out<mainsys",     "ref<mainsys"};
  EXPECT_EQ(written, expected);

  // Resets the canvas, model and times so that everything checked after the load must come from
  // the file.
  tb3::setup_as_main();
  tb3::global_model.reset();
  tb3::model_builder.times = {};
  // load returns false on success; the failure cases expect true.
  ASSERT_FALSE(tb3::json::load(path));
  EXPECT_EQ(failure(), "");
  // Includes ids and holders for blocks outside the reference; R's children are compared without
  // ids, because describe leaves those out.
  EXPECT_EQ(describe(root()), before);
  EXPECT_EQ(static_cast<double>(tb3::global_model_or_new().get("tf")), 2.0);
  EXPECT_EQ(static_cast<double>(tb3::global_model_or_new().get("ts")), 0.25);
  EXPECT_EQ(tb3::model_builder.times.end, "2");
  EXPECT_EQ(tb3::model_builder.times.period, "0.25");
  // After one save and one load of the same path the recent list holds a single entry of type
  // model.
  ASSERT_EQ(recent().size(), 1u);
  EXPECT_EQ(recent()[0].path, path.string());
  EXPECT_EQ(recent()[0].type, recent_t::model);
}

TEST_F(ModelFile, SavedFileRunsInTheModule) {
  const fs::path folder = scratch_dir("module");
  build_sample(folder);
  const fs::path path = folder / "model.txt";
  ASSERT_EQ(tb3::json::save(path), 0);

  const fs::path out = folder / "run.json";
  const fs::path child_home = scratch_dir("child-home");
  // The child gets its own HOME so the Python run cannot touch this test's config, and PYTHONPATH
  // points at the built module. Paths are single-quoted so spaces survive the shell.
  const std::string command = "HOME='" + child_home.string() + "' PYTHONPATH='" + std::string(OMBRIX_BIN_DIR) + "' " +
                              OMBRIX_PYTHON + " '" + std::string(OMBRIX_SOURCE_DIR) +
                              "/tests/ui/modelbuilder/run_model_file.py' '" + path.string() + "' '" + out.string() +
                              "'";
  // std::system returns 0 only when the shell ran the script and it exited with 0.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const nlohmann::json run = nlohmann::json::parse(read_file(out));
  // The eight blocks written, the root and the referenced model's three.
  EXPECT_EQ(run.at("blocks"), 12);
  for (const char* name : {"out", "ref"}) {
    const auto& series = run.at("series").at(name);
    const auto& t = series.at(0);
    const auto& y = series.at(1);
    // Samples from 0 to 2 in steps of 0.25 give 9 times: 0, 0.25, …, 2.
    ASSERT_EQ(t.size(), 9u) << name;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double ti = t[i].get<double>();
      EXPECT_NEAR(ti, 0.25 * static_cast<double>(i), 1e-12) << name;
      // Both paths compute abs of the 1 Hz sine. For example, at t = 0.25 the value is |sin(π/2)|
      // = 1, and at t = 0.5 it is |sin(π)|, about 0.
      EXPECT_NEAR(y[i].get<double>(), std::fabs(std::sin(2.0 * M_PI * ti)), 1e-12) << name << " at " << ti;
    }
  }
}

TEST_F(ModelFile, UnknownTypesAndOrphansAreSkippedSilently) {
  const fs::path path = scratch_dir("model") / "model.txt";
  // Block 5 has an unknown type. Block 7 sits under that skipped block, block 8 under a constant
  // that cannot hold children, and block 23 under an id that does not exist. Only "c" should
  // remain.
  write_file(path, R"({"blocks": [
      {"nosuch": {"id": 5, "parent": 0}},
      {"abs": {"id": 7, "parent": 5, "name": "orphan"}},
      {"constant": {"id": 6, "parent": 0, "name": "c", "properties": {"expression": {"kind": 14, "value": "2"}}}},
      {"abs": {"id": 8, "parent": 6, "name": "under_a_constant"}},
      {"abs": {"id": 23, "parent": 22}}
    ], "links": [], "model": {}})");
  ASSERT_FALSE(tb3::json::load(path));
  EXPECT_EQ(failure(), "");
  ASSERT_EQ(root().children.size(), 1u);
  EXPECT_EQ(root().children[0]->properties->name, "c");
  // The label is derived from the expression property during the load.
  EXPECT_EQ(root().children[0]->label, "2");
}

// One load that must fail; `text` selects which kind of path or content is placed at the file's
// location.
struct bad_load_t {
  const char* name;
  const char* text;  // null: no file; "/": the folder itself; "|": a FIFO; "0": a link to /dev/zero
  bool recorded;     // JSON text enters the recent list
};

// Far more than any load needs; a load that waits on a FIFO ends the test.
constexpr unsigned hang_guard_seconds = 120;

// 100000 nested arrays as the model value; the load must end with a shown failure, not a crash,
// and record nothing.
const std::string nested_too_deeply = R"({"blocks": [], "model": )" + std::string(100000, '[') +
                                      std::string(100000, ']') + "}";

// Lets gtest name the case in its messages instead of dumping bytes.
void PrintTo(const bad_load_t& c, std::ostream* os) { *os << c.name; }

class ModelLoadFails : public ModelFile, public ::testing::WithParamInterface<bad_load_t> {};

TEST_P(ModelLoadFails, KeepsTheModelBeingEdited) {
  const bad_load_t& c = GetParam();
  drop(root(), "constant", 5, 5);
  tb3::global_model_or_new().set("tf", var_t(7.0));
  // A copy of the root pointer and the model's address, so the checks below prove the failed load
  // replaced neither of them, even partly.
  const auto kept_root = tb3::root_subsystem;
  const trenka::PropertiesModel* kept_model = &tb3::global_model_or_new();
  const std::vector<std::string> before = describe(root());

  const fs::path folder = scratch_dir("bad");
  fs::path path = folder / "model.txt";
  if (c.text == nullptr) {
    // A path that names no file.
    path = folder / "none.txt";
  } else if (std::string(c.text) == "/") {
    path = folder;
  } else if (std::string(c.text) == "|") {
    // A FIFO with no writer: opening it for reading blocks, which the alarm below guards against.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  } else if (std::string(c.text) == "0") {
    // Reading through this link yields zero bytes without end.
    fs::create_symlink("/dev/zero", path);
  } else {
    write_file(path, c.text);
  }
  // SIGALRM's default action ends the process, so a hanging load fails the run instead of stalling
  // it; alarm(0) cancels the alarm once the load returns.
  alarm(hang_guard_seconds);
  EXPECT_TRUE(tb3::json::load(path));
  alarm(0);
  const std::string shown = failure();
  // The shown message must name the path that failed.
  EXPECT_NE(shown.find(path.string()), std::string::npos) << shown;
  EXPECT_EQ(tb3::root_subsystem, kept_root);
  EXPECT_EQ(&tb3::global_model_or_new(), kept_model);
  EXPECT_EQ(describe(root()), before);
  // Only cases whose text parses as JSON (NotAnObject and the mistyped ones) enter the recent
  // list.
  EXPECT_EQ(recent().size(), c.recorded ? 1u : 0u);
}

// The name generator turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelLoadFails,
    ::testing::Values(bad_load_t{"Missing", nullptr, false}, bad_load_t{"NotJson", R"({"blocks": [)", false},
                      bad_load_t{"Empty", "", false}, bad_load_t{"Folder", "/", false},
                      bad_load_t{"NotAnObject", "[]", true}, bad_load_t{"Fifo", "|", false},
                      bad_load_t{"LinkToDevZero", "0", false},
                      bad_load_t{"NestedTooDeeply", nested_too_deeply.c_str(), false},
                      bad_load_t{"MistypedBlock", R"({"blocks": [{"constant": {"id": 5, "x": "left"}}]})", true},
                      bad_load_t{"MistypedLink", R"({"blocks": [], "links": [{"srcId": "a", "dstId": 1}]})", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelFile, SaveIntoMissingFolderFailsWithoutFile) {
  const fs::path path = scratch_dir("model") / "missing" / "model.txt";
  // 255 is the failure result of save.
  EXPECT_EQ(tb3::json::save(path), static_cast<result_t>(255));
  EXPECT_NE(failure().find(path.string()), std::string::npos);
  // The save does not create the missing folder.
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

// Files may grow to `bytes` in this scope; a write past it fails (EFBIG).
class file_size_limit_t {
 public:
  explicit file_size_limit_t(rlim_t bytes) {
    // SIGXFSZ's default action ends the process; ignoring it makes a write past the limit fail
    // with EFBIG instead.
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered, and rlim_max is kept, so the destructor can raise it back.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~file_size_limit_t() {
    // Restores in the reverse order of the constructor.
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_handler_);
  }
  file_size_limit_t(const file_size_limit_t&) = delete;
  file_size_limit_t& operator=(const file_size_limit_t&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previous_handler_ = SIG_DFL;
};

TEST_F(ModelFile, SaveThatFailsMidwayLeavesThePreviousFile) {
  const fs::path folder = scratch_dir("model");
  const fs::path path = folder / "model.txt";
  drop(root(), "constant", 1, 2);
  ASSERT_EQ(tb3::json::save(path), 0);
  const std::string previous = read_file(path);

  // A model far larger than the files may grow.
  constexpr rlim_t limit = 1 << 16;
  // A second constant whose expression of 4 × 65536 = 262144 characters makes the file far larger
  // than the limit.
  auto big = drop(root(), "constant", 3, 4);
  const std::string expression(4 * limit, '7');
  set_text(*big, "expression", expression.c_str());
  {
    file_size_limit_t scope(limit);
    // The limit is lifted when this block ends, before the reads and checks below.
    EXPECT_EQ(tb3::json::save(path), static_cast<result_t>(255));
  }
  EXPECT_NE(failure().find(path.string()), std::string::npos);
  // The earlier file must be unchanged byte for byte.
  EXPECT_EQ(read_file(path), previous);
  // Exactly one entry, model.txt, remains in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
}

// 2024-12-31 14:05:09 local time.
std::int64_t new_years_eve() {
  std::tm fields{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is the twelfth month.
  fields.tm_year = 2024 - 1900;
  fields.tm_mon = 11;
  fields.tm_mday = 31;
  fields.tm_hour = 14;
  fields.tm_min = 5;
  fields.tm_sec = 9;
  // -1 lets mktime decide whether daylight saving time applies; the result is seconds since the
  // epoch, read as local time.
  fields.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&fields));
}

// One hour after the start passed to Autosave::restart, which is longer than the 60-second period
// set in the test, so run() is due to write.
selkar::Autosave::time_point a_period_later() { return selkar::Autosave::time_point{} + std::chrono::hours(1); }

TEST_F(ModelFile, AutosaveWritesTheModelUnderTheTimeStamp) {
  if (selkar::tb4::workspace.pages.empty()) selkar::tb4::workspace.new_page({}, 0);
  drop(root(), "constant", 5, 6);
  const std::vector<std::string> before = describe(root());
  // A fixed wall clock makes the autosave file name predictable. The name checked below is the
  // year, month, day, hour, minute and second of new_years_eve, in that order.
  trenka::utc::set_wall_clock(new_years_eve);
  selkar::Autosave::restart(selkar::Autosave::time_point{});
  selkar::Autosave::now = a_period_later;
  selkar::autosave_period_s = 60;
  const bool wrote = selkar::Autosave::run();
  // The hooks are reset before any ASSERT can end the test, so later tests do not inherit them.
  selkar::autosave_period_s = 0;
  selkar::Autosave::now = nullptr;
  trenka::utc::set_wall_clock(nullptr);
  ASSERT_TRUE(wrote);
  EXPECT_EQ(selkar::Autosave::last_model, trenka::sys::cache_path() / "autosave_20241231_140509.txt");
  tb3::setup_as_main();
  // The autosaved file loads back as an ordinary model.
  ASSERT_FALSE(tb3::json::load(selkar::Autosave::last_model));
  EXPECT_EQ(describe(root()), before);
}

// --- referenced models -------------------------------------------------------

TEST_F(ModelFile, ReferenceWithSmallIdsGetsNewIdsAndKeepsEverythingElse) {
  const fs::path folder = scratch_dir("ref");
  write_file(folder / "reference.txt", small_reference);
  // The model that refers to it has small ids of its own, 9 among them.
  write_file(folder / "main.txt", trenka::format(R"({{"blocks": [
      {{"constant": {{"id": 9, "parent": 0, "name": "nine", "x": 9, "y": 9}}}},
      {{"refsys": {{"id": 2, "parent": 0, "name": "R", "x": 1, "y": 1,
                   "properties": {{"path": {{"kind": 14, "value": "{:s}"}}}}}}}}
    ], "links": [], "model": {{"tf": {{"kind": 12, "value": 3.0}}}}}})",
                                                 (folder / "reference.txt").string()));
  // The reference's contents as a model of their own.
  ASSERT_FALSE(tb3::json::load(folder / "reference.txt"));
  // Compared without ids, so the new ids given on the second load do not matter.
  const std::vector<std::string> expected = contents(root());

  ASSERT_FALSE(tb3::json::load(folder / "main.txt"));
  EXPECT_EQ(failure(), "");
  // R keeps id 2 from main.txt, even though the reference also uses ids 1 to 3.
  auto* r = dynamic_cast<tb3::ViewBlockRefSys*>(tb3::find_block_by_id(2));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(contents(*r), expected);
  // One port each way, from the reference's single inport and single outport.
  EXPECT_EQ(r->properties->n_in, 1u);
  EXPECT_EQ(r->properties->n_out, 1u);
  for (const auto& child : r->children) {
    const std::uint64_t id = child->properties->id;
    // Ids above 9 clash neither with R's 2 nor with the constant's 9.
    EXPECT_GT(id, 9u);
    EXPECT_EQ(child->properties->reference, 1);
    // Every child carries reference mark 1 and holder R.
    EXPECT_EQ(child->properties->parent, 2u);
  }
  // The link to block 9 stays out; the model's parameters are the main file's.
  EXPECT_TRUE(root().links.links.empty());
  EXPECT_EQ(r->links.links.size(), 2u);
  // The parameters come from main.txt (tf 3), not from the reference's tf 99, and times.end
  // follows them.
  EXPECT_EQ(static_cast<double>(tb3::global_model_or_new().get("tf")), 3.0);
  EXPECT_EQ(tb3::model_builder.times.end, "3");
}

// Forty levels of plain subsystems, more than the reference chain below may reach, still load, so
// plain nesting does not count toward the depth limit.
TEST_F(ModelFile, ReferenceDeepAmongPlainSubsystemsLoads) {
  const fs::path reference = scratch_dir("ref") / "reference.txt";
  write_file(reference, small_reference);
  tb3::ViewBlockSubSys* holder = &root();
  for (int level = 0; level < 40; ++level) {
    auto s = std::make_shared<tb3::ViewBlockSubSys>();
    // Each new subsystem goes into the one made before it.
    holder->insert_block(s, false);
    holder = s.get();
  }
  auto r = drop(*holder, "refsys", 0, 0);
  set_text(*r, "path", reference.c_str());
  r->update_from_properties();
  EXPECT_EQ(failure(), "");
  EXPECT_EQ(dynamic_cast<tb3::ViewBlockRefSys&>(*r).children.size(), 3u);
}

// One model file: a refsys naming `target` (a file name in the folder).
std::string referring_to(const fs::path& target) {
  // No "links" or "model" key; the cycle and chain loads are expected to accept their absence.
  return trenka::format(R"({{"blocks": [
      {{"constant": {{"id": 11, "parent": 0, "name": "c"}}}},
      {{"refsys": {{"id": 12, "parent": 0, "name": "R", "properties": {{"path": {{"kind": 14, "value": "{:s}"}}}}}}}}
    ]}})",
                        target.string());
}

struct cycle_case_t {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // file -> the file its refsys names
  bool open_from_unsaved_model;                            // else json::load of "a.txt"
};

void PrintTo(const cycle_case_t& c, std::ostream* os) { *os << c.name; }

class ReferenceCycle : public ModelFile, public ::testing::WithParamInterface<cycle_case_t> {};

TEST_P(ReferenceCycle, IsRefusedAndTheProgramGoesOn) {
  const cycle_case_t& c = GetParam();
  const fs::path folder = scratch_dir("cycle");
  // Each file's refsys names its target inside the same folder.
  for (const auto& [file, target] : c.files) write_file(folder / file, referring_to(folder / target));
  if (c.open_from_unsaved_model) {
    auto r = drop(root(), "refsys", 0, 0);
    set_text(*r, "path", (folder / "a.txt").c_str());
    r->update_from_properties();
  } else {
    EXPECT_FALSE(tb3::json::load(folder / "a.txt"));
  }
  EXPECT_EQ(failure(), includes_itself);
  // Whatever was loaded is finite and the editor goes on.
  EXPECT_LT(describe(root()).size(), 20u);
  // The editor can still save after the refusal.
  EXPECT_EQ(tb3::json::save(scratch_dir("after") / "m.txt"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceCycle,
    ::testing::Values(cycle_case_t{"NamesItsOwnFile", {{"a.txt", "a.txt"}}, false},
                      cycle_case_t{"TwoFilesNameEachOther", {{"a.txt", "b.txt"}, {"b.txt", "a.txt"}}, false},
                      cycle_case_t{
                          "ThreeFilesInACircle", {{"a.txt", "b.txt"}, {"b.txt", "c.txt"}, {"c.txt", "a.txt"}}, false},
                      cycle_case_t{"UnsavedModelRefersToASelfIncludingFile", {{"a.txt", "a.txt"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelFile, LongChainOfReferencesStopsAtTheDepthLimit) {
  const fs::path folder = scratch_dir("chain");
  constexpr int files = 24;
  for (int i = 0; i < files; ++i) {
    // c0 names c1 and so on; c23 names c24, which is never written, but the depth limit should
    // stop the load first.
    write_file(folder / trenka::format("c{:d}.txt", i), referring_to(folder / trenka::format("c{:d}.txt", i + 1)));
  }
  EXPECT_FALSE(tb3::json::load(folder / "c0.txt"));
  EXPECT_EQ(failure(), too_deep);
  int depth = 0;
  // Walks down one referenced model per level, taking the last refsys among the children, and
  // counts the levels, root included.
  for (tb3::ViewBlockSubSys* s = &root(); s != nullptr; ++depth) {
    tb3::ViewBlockSubSys* next = nullptr;
    for (const auto& child : s->children) {
      if (auto* r = dynamic_cast<tb3::ViewBlockRefSys*>(child.get())) next = r;
    }
    s = next;
  }
  // The limit lies somewhere between 8 levels and the length of the chain.
  EXPECT_GT(depth, 8);
  EXPECT_LT(depth, files);
}

// Ten references to a file of ten references, eight files deep: refused
// before a block is made, with the block library's reason. Run in a child
// with a bounded address space, so that a loader that expands it anyway
// fails there instead of taking the machine's memory.
TEST_F(ModelFile, ReferencesThatFanOutPastTheBlockLimitAreRefused) {
  const fs::path folder = scratch_dir("fan");
  constexpr int files = 8;
  // Written from the deepest file up: f7 holds ten constants, and f0 to f6 each hold ten refsys
  // naming the next file. Full expansion would make 10^7 copies of f7, or 10^8 constants, far
  // beyond the 1000000-block limit.
  for (int k = files - 1; k >= 0; --k) {
    std::string blocks;
    for (int i = 0; i < 10; ++i) {
      if (!blocks.empty()) blocks += ",";
      blocks += k == files - 1 ? trenka::format(R"({{"constant": {{"id": {:d}, "parent": 0}}}})", 100 + i)
                               : trenka::format(R"({{"refsys": {{"id": {:d}, "parent": 0, "properties": )"
                                                R"({{"path": {{"kind": 14, "value": "{:s}"}}}}}}}})",
                                                100 + i, (folder / trenka::format("f{:d}.txt", k + 1)).string());
    }
    write_file(folder / trenka::format("f{:d}.txt", k), R"({"blocks": [)" + blocks + "]}");
  }
  const fs::path top = folder / "f0.txt";
  // Runs in the death-test child, so the address-space limit and the exit do not affect the
  // parent.
  const auto load_bounded = [&] {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers reserve far more address space than they use.
    constexpr rlim_t address_space = rlim_t{4} << 30;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = address_space;
    setrlimit(RLIMIT_AS, &limit);
#endif
    alarm(hang_guard_seconds);
    const bool failed = tb3::json::load(top);
    // The failure goes to stderr, where EXPECT_EXIT matches it against the pattern.
    std::fprintf(stderr, "%s\n", failure().c_str());
    // Exits with 0 only when the load failed and left the root without children.
    std::exit(failed && root().children.empty() ? 0 : 1);
  };
  EXPECT_EXIT(load_bounded(), ::testing::ExitedWithCode(0),
      "Cannot load '.*f0.txt': the model would hold more than 1000000 blocks with its referenced models");
}

}  // namespace

namespace {

// A model file of one referenced-model block naming `path` as it stands.
std::string naming(const std::string& path) {
  // Built with nlohmann so the path is escaped as JSON whatever characters it holds.
  return nlohmann::json{{"blocks",
                         {{{"refsys",
                            {{"id", 1}, {"parent", 0}, {"name", "ref"},
                             {"properties", {{"path", {{"kind", 14}, {"value", path}}}}}}}}}}}
      .dump();
}

// A model with no references of its own, placed at different spots by the relative cases.
constexpr const char* leaf_model = R"({"blocks": [
  {"constant": {"id": 1, "parent": 0, "name": "leaf_c"}},
  {"abs": {"id": 2, "parent": 0, "name": "leaf_abs", "nIn": 1, "nOut": 1}}]})";

// Relative paths of referenced models, with the files (name -> text) and
// how the model comes in: loaded from main.txt, or a block dropped into the
// model saved as main.txt and its path typed.
struct relative_case_t {
  const char* name;
  std::vector<std::pair<const char*, std::string>> files;
  // True when the path is typed into a dropped block, false when main.txt is loaded.
  bool typed;
  const char* shown;  // the failure shown; empty when none
  // Whether leaf_abs ends up anywhere in the tree.
  bool leaf_loaded;
};

void PrintTo(const relative_case_t& c, std::ostream* os) { *os << c.name; }

class RelativeReference : public ModelFile, public ::testing::WithParamInterface<relative_case_t> {};

TEST_P(RelativeReference, IsReadFromTheFolderOfTheFileThatNamesIt) {
  const relative_case_t& c = GetParam();
  // Resolved once, so the paths built from it match those the loader computes.
  const fs::path folder = fs::weakly_canonical(scratch_dir("relative"));
  for (const auto& [file, text] : c.files) {
    // Creates "sub" for the cases whose files live there.
    fs::create_directories((folder / file).parent_path());
    write_file(folder / file, text);
  }
  if (c.typed) {
    // Marks the model as saved as main.txt, so the typed relative path resolves against that
    // file's folder.
    tb3::current_file_path = (folder / "main.txt").string();
    auto r = drop(root(), "refsys", 0, 0);
    // Typed one character at a time: the halves name a folder or nothing.
    const std::string path = "sub/mid.txt";
    // Prefixes such as "s", "sub" and "sub/" name nothing or a folder, and none of them may show a
    // failure.
    for (std::size_t n = 1; n <= path.size(); ++n) {
      set_text(*r, "path", path.substr(0, n).c_str());
      r->update_from_properties();
      EXPECT_EQ(failure(), "") << path.substr(0, n);
    }
  } else {
    EXPECT_FALSE(tb3::json::load(folder / "main.txt"));
  }
  EXPECT_EQ(failure(), c.shown);
  bool leaf = false;
  // Searches the whole tree, since the leaf sits two references deep.
  root().for_each([&leaf](tb3::ViewBlock* v) { leaf = leaf || v->properties->name == "leaf_abs"; });
  EXPECT_EQ(leaf, c.leaf_loaded);
  // Cleared so later tests do not resolve paths against this folder.
  tb3::current_file_path.clear();
}

// In NotBesideTheMainFile, sub/mid.txt names leaf.txt, which resolves to sub/leaf.txt; the file
// exists only beside main.txt, so the leaf is missing and yet no failure is shown. In
// CircleOfRelativeNames, "../main.txt" from sub/ leads back to main.txt.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeReference,
    ::testing::Values(
        relative_case_t{"BesideEachNamingFile",
                        {{"main.txt", naming("sub/mid.txt")}, {"sub/mid.txt", naming("leaf.txt")},
                         {"sub/leaf.txt", leaf_model}},
                        false, "", true},
        relative_case_t{"NotBesideTheMainFile",
                        {{"main.txt", naming("sub/mid.txt")}, {"sub/mid.txt", naming("leaf.txt")},
                         {"leaf.txt", leaf_model}},
                        false, "", false},
        relative_case_t{"TypedIntoASavedModel",
                        {{"sub/mid.txt", naming("leaf.txt")}, {"sub/leaf.txt", leaf_model}},
                        true, "", true},
        relative_case_t{"CircleOfRelativeNames",
                        {{"main.txt", naming("sub/mid.txt")}, {"sub/mid.txt", naming("../main.txt")}},
                        false, includes_itself, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A referenced model whose file cannot be read at RUN: the run fails naming
// the file where it was looked for, marks the block and reports no success.
struct missing_case_t {
  const char* name;
  const char* path;      // as typed into the block
  bool folder_instead;   // the name is a folder, not a file
  // The system's reason, as it appears after the file name in the message.
  const char* reason;
};

void PrintTo(const missing_case_t& c, std::ostream* os) { *os << c.name; }

class MissingReference : public ModelFile, public ::testing::WithParamInterface<missing_case_t> {};

TEST_P(MissingReference, FailsTheRunNamingTheFile) {
  const missing_case_t& c = GetParam();
  const fs::path folder = fs::weakly_canonical(scratch_dir("missing"));
  // For the folder case, creates a directory where the file is looked for.
  if (c.folder_instead) fs::create_directories(folder / c.path);
  write_file(folder / "main.txt", naming(c.path));
  // The load succeeds and shows nothing; the missing file shows up only when the model runs.
  ASSERT_FALSE(tb3::json::load(folder / "main.txt"));
  tb3::current_file_path = (folder / "main.txt").string();
  EXPECT_EQ(failure(), "");
  // The run reports process_unknown, not a finished process.
  EXPECT_EQ(tb3::ViewModel::run({"0", "2", "1"}), tb3::process_unknown);
  // The message names the file by the absolute path it was looked for under, resolved against
  // main.txt's folder.
  EXPECT_EQ(failure(), "Cannot read the referenced model '" + (folder / c.path).string() + "': " + c.reason + ".");
  ASSERT_EQ(root().children.size(), 1u);
  // The refsys itself is marked with the error.
  EXPECT_TRUE(root().children.front()->error);
  EXPECT_NE(selkar::Status::text(), "Model executed successfully.");
  tb3::current_file_path.clear();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingReference,
    ::testing::Values(
        missing_case_t{"RelativeNameOfNoFile", "sub/gone.txt", false, "cannot open the file (No such file or directory)"},
        missing_case_t{"RelativeNameOfAFolder", "sub", true, "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
