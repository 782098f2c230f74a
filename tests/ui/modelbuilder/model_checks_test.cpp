// What the editor and the module both refuse in a model file, and refuse
// alike (repeated ids, subsystems inside themselves); a referenced model that
// opens but cannot be read fails the run with LOAD's reason; a relative
// reference read from the working folder says so; a save always writes a text
// the readers take back; new names cost the same at any width of a level.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/services/format.h"
#include "blocks/blocks.h"
#include "blocks/model_text.h"
#include "tests/support/file_names.h"
#include "tests/support/temp_home.h"
#include "tests/ui/modelbuilder/model_file_fixture.h"
#include "ui/modelbuilder/block_index.h"
#include "ui/modelbuilder/model_clipboard.h"
#include "ui/modelbuilder/model_json.h"
#include "ui/workspace/text_editor/clipboard.h"

namespace fs = std::filesystem;
namespace tb3 = selkar::tb3;
using ombrix::test::drop;
using ombrix::test::read_file;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

namespace {

// Builds a block as a one-member object, kind to {id, parent, name}. The default name "b" lets
// many blocks share one name, so only ids tell them apart.
nlohmann::json block(const char* kind, std::uint64_t id, std::uint64_t parent, const std::string& name = "b") {
  return {{kind, {{"id", id}, {"parent", parent}, {"name", name}}}};
}

// A model text without a "model" member; links default to an empty list.
nlohmann::json model_of(nlohmann::json blocks, nlohmann::json links = nlohmann::json::array()) {
  return {{"blocks", std::move(blocks)}, {"links", std::move(links)}};
}

// A model file of one referenced-model block naming `path`.
std::string naming(const std::string& path) {
  // The referenced-model block has id 1 in the root and keeps the path as the value of its "path"
  // property.
  nlohmann::json ref = block("refsys", 1, 0, "ref");
  ref["refsys"]["properties"] = {{"path", {{"kind", 14}, {"value", path}}}};
  return model_of({ref}).dump();
}

// 10,000 pairs of constants sharing an id, linked through the shared ids.
std::string repeated_ids() {
  constexpr std::uint64_t pairs = 10000;
  constexpr std::uint64_t first = 10000000;
  nlohmann::json blocks = nlohmann::json::array();
  nlohmann::json links = nlohmann::json::array();
  // The second round writes the same ids again. The first repeat the reader meets is therefore
  // 10000000, the id the expected reason names.
  for (int round = 0; round < 2; ++round) {
    for (std::uint64_t i = 0; i < pairs; ++i) blocks.push_back(block("constant", first + i, 0));
  }
  // The bound i + 1 < pairs stops at pairs - 1 links, so every link ends on an id that exists.
  for (std::uint64_t i = 0; i + 1 < pairs; ++i) {
    links.push_back({{"srcId", first + i}, {"dstId", first + i + 1}, {"srcPort", 0}, {"dstPort", 0},
                     {"points", {{0, 0}, {10, 10}}}});
  }
  return model_of(blocks, links).dump();
}

struct refused_t {
  const char* name;
  std::string text;
  const char* reason;
};

void PrintTo(const refused_t& c, std::ostream* os) { *os << c.name; }

// Each reason is the text both readers must report. The case that repeats ids names its first
// repeated id. EachOthersParent names 20 and LongCircle names 2, the first block of each circle in
// file order (LongCircle runs 2 -> 4 -> 3 -> 2). IdZero is reported as already in the model.
// BlockOfTwoKinds, NotAnObject and LinksNotAList fail on shape before any id is checked.
const std::vector<refused_t> refused_files = {
    {"RepeatedIds", repeated_ids(), "block id 10000000 is already in the model"},
    {"EachOthersParent",
     model_of({block("constant", 5, 0), block("subsys", 20, 21), block("subsys", 21, 20), block("abs", 23, 21)}).dump(),
     "block id 20 is inside itself through its parents"},
    {"OwnParent", model_of({block("subsys", 22, 22), block("abs", 23, 22)}).dump(),
     "block id 22 is inside itself through its parents"},
    {"LongCircle",
     model_of({block("subsys", 1, 0), block("subsys", 2, 4), block("subsys", 3, 2), block("subsys", 4, 3)}).dump(),
     "block id 2 is inside itself through its parents"},
    {"IdZero", model_of({block("abs", 0, 0)}).dump(), "block id 0 is already in the model"},
    {"BlockOfTwoKinds", R"({"blocks": [{"abs": {"id": 1}, "sin": {"id": 2}}]})",
     "a block is not an object with one member"},
    {"NotAnObject", "[]", "expected a JSON object"},
    {"LinksNotAList", R"({"blocks": [], "links": {}})", "\"links\" is not a list"},
};

class ModelChecks : public ombrix::test::ModelFileFixture {};

class RefusedModelFile : public ModelChecks, public ::testing::WithParamInterface<refused_t> {};

// The editor's load returns true on failure and must leave the model exactly as it was. The
// module's load returns nonzero, and its log holds the same reason exactly once.
TEST_P(RefusedModelFile, IsRefusedByTheEditorAndTheModuleWithOneReason) {
  const refused_t& c = GetParam();
  // The expected messages below are built from this same canonical path string.
  const fs::path folder = fs::weakly_canonical(scratch_dir("refused"));
  const fs::path path = folder / "model.txt";
  write_file(path, c.text);
  // A block dropped before the load gives the failed load something it must keep.
  drop(root(), "constant", 5, 5);
  // Copies the root handle, so the comparison after the load shows no new root was swapped in.
  const auto kept_root = tb3::root_subsystem;
  const std::vector<std::string> before = describe(root());

  EXPECT_TRUE(tb3::json::load(path));
  EXPECT_EQ(failure(), trenka::format("Cannot load '{:s}': {:s}", path.string(), c.reason));
  EXPECT_EQ(tb3::root_subsystem, kept_root);
  EXPECT_EQ(describe(root()), before);

  const auto meta = trenka::create_empty_meta_model();
  EXPECT_NE(trenka::json::load(meta.get(), path.string()), 0);
  // A count of 1 requires the reason to be logged once, not again by each layer.
  EXPECT_EQ(log.count(trenka::format("Model file '{:s}': {:s}", path.string(), c.reason)), 1)
      << testing::PrintToString(log.messages());
}

// Loading the model that references the file succeeds, but the referenced block stays empty. The
// run then returns process_unknown, names the leaf's full path with a closing period, and marks
// that block with an error. current_file_path is global and is cleared at the end.
TEST_P(RefusedModelFile, AsAReferencedModelFailsTheRun) {
  const refused_t& c = GetParam();
  const fs::path folder = fs::weakly_canonical(scratch_dir("refused"));
  write_file(folder / "leaf.txt", c.text);
  write_file(folder / "main.txt", naming("leaf.txt"));
  ASSERT_FALSE(tb3::json::load(folder / "main.txt"));
  tb3::current_file_path = (folder / "main.txt").string();
  ASSERT_EQ(root().children.size(), 1u);
  EXPECT_TRUE(static_cast<tb3::ViewBlockSubSys&>(*root().children[0]).children.empty());
  EXPECT_EQ(tb3::ViewModel::run({"0", "2", "1"}), tb3::process_unknown);
  EXPECT_EQ(failure(),
            trenka::format("Cannot read the referenced model '{:s}': {:s}.", (folder / "leaf.txt").string(), c.reason));
  EXPECT_TRUE(root().children[0]->error);
  tb3::current_file_path.clear();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedModelFile, ::testing::ValuesIn(refused_files),
                         [](const auto& info) { return std::string(info.param.name); });

// A referenced model whose file opens but is not a readable model, directly
// or inside another referenced model: RUN fails with the reason LOAD showed.
struct unreadable_t {
  const char* name;
  bool nested;  // main -> mid.txt -> leaf.txt, else main -> leaf.txt
  bool too_large;  // a sparse file past the size limit, else cut JSON
};

void PrintTo(const unreadable_t& c, std::ostream* os) { *os << c.name; }

class UnreadableReference : public ModelChecks, public ::testing::WithParamInterface<unreadable_t> {};

// TooLarge resizes an empty file to one byte past k_max_model_bytes. CutJson keeps the first half
// of a compact model, and its reason is taken from nlohmann's own parse error on that same text.
// In both cases the main file loads, LOAD's failure text already holds the reason, and RUN names
// the leaf even when mid.txt sits between them.
TEST_P(UnreadableReference, FailsTheRunWithTheReasonLoadShowed) {
  const unreadable_t& c = GetParam();
  const fs::path folder = fs::weakly_canonical(scratch_dir("unreadable"));
  const fs::path leaf = folder / "leaf.txt";
  std::string reason;
  if (c.too_large) {
    write_file(leaf, "");
    // resize_file on an empty file gives the size without writing the bytes.
    fs::resize_file(leaf, trenka::json::k_max_model_bytes + 1);
    reason = "the file is larger than 256 MiB";
  } else {
    const std::string whole = model_of({block("constant", 1, 0)}).dump();
    // Half of the compact text always cuts the JSON open, so the parse below must throw.
    write_file(leaf, whole.substr(0, whole.size() / 2));
    try {
      (void)nlohmann::json::parse(whole.substr(0, whole.size() / 2));
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  // mid.txt is written in every case but only read when the case is nested.
  write_file(folder / "mid.txt", naming("leaf.txt"));
  write_file(folder / "main.txt", naming(c.nested ? "mid.txt" : "leaf.txt"));
  ASSERT_FALSE(tb3::json::load(folder / "main.txt"));
  // LOAD showed the reason.
  EXPECT_NE(failure().find(reason), std::string::npos) << failure();
  tb3::current_file_path = (folder / "main.txt").string();
  EXPECT_EQ(tb3::ViewModel::run({"0", "2", "1"}), tb3::process_unknown);
  EXPECT_EQ(failure(), trenka::format("Cannot read the referenced model '{:s}': {:s}.", leaf.string(), reason));
  // The status must not claim success after the failed run.
  EXPECT_NE(selkar::Status::text(), "Model executed successfully.");
  // The module refuses the same file.
  const auto meta = trenka::create_empty_meta_model();
  EXPECT_NE(trenka::json::load(meta.get(), (folder / "main.txt").string()), 0);
  tb3::current_file_path.clear();
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableReference,
                         ::testing::Values(unreadable_t{"CutJson", false, false}, unreadable_t{"TooLarge", false, true},
                                           unreadable_t{"NestedCutJson", true, false},
                                           unreadable_t{"NestedTooLarge", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct working_case_t {
  const char* name;
  bool beside;       // sub/leaf.txt beside top.txt
  bool in_working;   // sub/leaf.txt under the working folder
};

void PrintTo(const working_case_t& c, std::ostream* os) { *os << c.name; }

class WorkingFolderReference : public ModelChecks, public ::testing::WithParamInterface<working_case_t> {};

// top.txt names "sub/leaf.txt", and the working folder is switched to work. The file beside
// top.txt wins whenever it exists. The working folder's copy is read only when nothing is beside
// it, and only then is the notice logged and shown. With neither file, the referenced block stays
// empty and RUN fails.
TEST_P(WorkingFolderReference, IsReadBesideItsFileFirst) {
  const working_case_t& c = GetParam();
  const fs::path models = fs::weakly_canonical(scratch_dir("models"));
  const fs::path work = fs::weakly_canonical(scratch_dir("work"));
  const std::string beside_leaf = model_of({block("abs", 1, 0, "beside")}).dump();
  const std::string working_leaf = model_of({block("abs", 1, 0, "working")}).dump();
  fs::create_directories(models / "sub");
  fs::create_directories(work / "sub");
  if (c.beside) write_file(models / "sub/leaf.txt", beside_leaf);
  if (c.in_working) write_file(work / "sub/leaf.txt", working_leaf);
  const fs::path top = models / "top.txt";
  write_file(top, naming("sub/leaf.txt"));
  const ombrix::test::working_folder_t cwd(work);

  ASSERT_FALSE(tb3::json::load(top));
  const std::string notice = trenka::format(
      "Referenced model 'sub/leaf.txt' is not beside '{:s}': read from the working folder", top.string());
  // Example: WorkingOnly (beside false, in_working true) is the one case that logs the notice.
  const bool noticed = !c.beside && c.in_working;
  EXPECT_EQ(log.count(notice), noticed ? 1 : 0);
  if (noticed) EXPECT_EQ(selkar::Status::text(), notice);
  auto& ref = static_cast<tb3::ViewBlockSubSys&>(*root().children.at(0));
  // The name of the abs block the referenced model should hold, or nullptr when neither leaf
  // exists.
  const char* read = c.beside ? "beside" : c.in_working ? "working" : nullptr;
  ASSERT_EQ(ref.children.size(), read != nullptr ? 1u : 0u);
  if (read != nullptr) EXPECT_EQ(ref.children[0]->properties->name, read);

  // The module reads the same file, or refuses the same model.
  const auto meta = trenka::create_empty_meta_model();
  // The module succeeds exactly when the editor found a leaf.
  EXPECT_EQ(trenka::json::load(meta.get(), top.string()) == 0, read != nullptr);
  // A count of 2 shows the module logs the same notice the editor did.
  EXPECT_EQ(log.count(notice), noticed ? 2 : 0);

  tb3::current_file_path = top.string();
  const int ran = tb3::ViewModel::run({"0", "2", "1"});
  if (read == nullptr) {
    EXPECT_EQ(ran, tb3::process_unknown);
    // With neither file present, the failure names the path beside top.txt, not the working
    // folder's path.
    EXPECT_EQ(failure(), "Cannot read the referenced model '" + (models / "sub/leaf.txt").string() +
                             "': cannot open the file (No such file or directory).");
  }
  tb3::current_file_path.clear();
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkingFolderReference,
                         ::testing::Values(working_case_t{"BesideOnly", true, false},
                                           working_case_t{"BesideAndWorking", true, true},
                                           working_case_t{"WorkingOnly", false, true},
                                           working_case_t{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Which text a model file gets under a size limit: indented, compact or none.
struct text_case_t {
  const char* name;
  int extra;      // the limit: the indented size (+1 line end) plus this, or
  bool compact;   // the compact size plus this
  int expected;   // 2 indented, 0 compact, -1 refused
};

void PrintTo(const text_case_t& c, std::ostream* os) { *os << c.name; }

class ModelText : public ::testing::TestWithParam<text_case_t> {};

// The first block's name holds a line break, quotes and non-ASCII bytes, so escaping counts in
// both text sizes.
TEST_P(ModelText, IsTheLargestFormWithinTheLimit) {
  const text_case_t& c = GetParam();
  const nlohmann::json doc = model_of({block("constant", 7, 0, "c\xc3\xa9\n\"q\""), block("abs", 8, 0)});
  // The +1 is the line end that model_text appends, as the comparison below shows.
  const std::uintmax_t indented = doc.dump(2).size() + 1;
  const std::uintmax_t compact = doc.dump().size() + 1;
  // IndentedFits sets the limit to the indented size, so the indented text is kept.
  // IndentedOneOver is one byte short and falls back to compact. CompactFits keeps the compact
  // text, and CompactOneOver refuses.
  const std::uintmax_t limit = (c.compact ? compact : indented) + c.extra;
  const std::optional<std::string> text = tb3::json::model_text(doc, limit);
  if (c.expected < 0) {
    EXPECT_FALSE(text.has_value());
    return;
  }
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, (c.expected == 2 ? doc.dump(2) : doc.dump()) + "\n");
  // Whichever form is chosen never exceeds the limit.
  EXPECT_LE(text->size(), limit);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelText,
                         ::testing::Values(text_case_t{"IndentedFits", 0, false, 2},
                                           text_case_t{"IndentedOneOver", -1, false, 0},
                                           text_case_t{"CompactFits", 0, true, 0},
                                           text_case_t{"CompactOneOver", -1, true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The name alone is k_max_model_bytes long, so even the compact text is past the limit. The save
// returns 255, leaves the earlier file's text as it was, and the folder holds only that file.
TEST_F(ModelChecks, SaveTooLargeEvenWithoutIndentationWritesNothing) {
  const fs::path path = scratch_dir("large") / "model.txt";
  write_file(path, "earlier");
  drop(root(), "constant", 5, 5)->properties->name = std::string(trenka::json::k_max_model_bytes, 'n');
  EXPECT_EQ(tb3::json::save(path), static_cast<result_t>(255));
  EXPECT_EQ(failure(), trenka::format("Cannot save '{:s}': the model is larger than 256 MiB even without "
                                      "indentation, more than a model file may hold.",
                                      path.string()));
  EXPECT_EQ(read_file(path), "earlier");
  // A single directory entry shows no other file was left beside model.txt.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

// New names in a level of n abs blocks (abs0 .. abs{n-1}): the naming work of
// one drop and of a paste of ten abs blocks.
struct naming_work_t {
  std::uint64_t drop = 0;
  std::uint64_t paste = 0;
  std::uint64_t paste_lookups = 0;
};

class NamingWork : public ombrix::test::ClipboardFixture {
 protected:
  // Fills the root with n abs blocks named abs0 to abs{n-1}, then counts naming steps for one drop
  // and for a paste of ten abs blocks named "x". Example with n = 2000: the drop takes abs2000,
  // and the paste gets abs2001 to abs2010 at indexes 2001 to 2010, for 2011 children.
  naming_work_t measure(std::size_t n) {
    tb3::setup_as_main();
    // Clearing the ground lets the second measure start from an empty level.
    tb3::model_builder.ground.reset();
    for (std::size_t k = 0; k < n; ++k) {
      auto view = tb3::make_view_block("abs");
      view->properties->name = trenka::format("abs{:d}", k);
      root().insert_block(view, false);
    }
    naming_work_t work;
    std::uint64_t before = tb3::naming_steps();
    auto dropped = drop(root(), "abs");
    work.drop = tb3::naming_steps() - before;
    EXPECT_EQ(dropped->properties->name, trenka::format("abs{:d}", n));

    nlohmann::json copied = nlohmann::json::object();
    copied["blocks"] = nlohmann::json::array();
    for (std::uint64_t k = 1; k <= 10; ++k) copied["blocks"].push_back(block("abs", k, 0, "x"));
    fake.text = copied.dump();
    before = tb3::naming_steps();
    const std::uint64_t lookups = tb3::lookup_visits();
    // A paste does its naming inside clipboard::load, so the counters span only this call.
    tb3::clipboard::load(0, 0);
    work.paste = tb3::naming_steps() - before;
    work.paste_lookups = tb3::lookup_visits() - lookups;
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(root().children.size(), n + 11);
    // The first names no direct child had: abs{n + 1} .. abs{n + 10}.
    for (std::size_t k = 0; k < 10; ++k) {
      EXPECT_EQ(root().children[n + 1 + k]->properties->name, trenka::format("abs{:d}", n + 1 + k));
    }
    return work;
  }
};

// Quadrupling the level from 2000 to 8000 may raise each count at most fivefold, whereas work that
// grew with the square would rise about sixteenfold. The last two checks hold ten pasted blocks to
// at most one drop's work plus a fifth plus 40.
TEST_F(NamingWork, GrowsWithTheLevelNotWithItsSquare) {
  constexpr std::size_t n = 2000;
  const naming_work_t small = measure(n);
  const naming_work_t large = measure(4 * n);
  EXPECT_LE(large.drop, 5 * small.drop) << small.drop << " -> " << large.drop;
  EXPECT_LE(large.paste, 5 * small.paste) << small.paste << " -> " << large.paste;
  EXPECT_LE(large.paste_lookups, 5 * small.paste_lookups + 100) << small.paste_lookups << " -> " << large.paste_lookups;
  // Ten pasted blocks cost about what one dropped block does.
  EXPECT_LE(small.paste, small.drop + small.drop / 5 + 40) << small.drop << " vs " << small.paste;
  EXPECT_LE(large.paste, large.drop + large.drop / 5 + 40) << large.drop << " vs " << large.paste;
}

}  // namespace
