// Loading a model looks blocks up through an index and places the views in
// one pass: the trees it makes, and every lookup, are those of the plain
// walks (a walk up from each view, a depth-first search from the root), for
// nested, referenced and broken models.
#include "ui/modelbuilder/block_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/ui/modelbuilder/model_file_fixture.h"
#include "ui/modelbuilder/model_json.h"

namespace {

namespace fs = std::filesystem;
namespace tb3 = selkar::tb3;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

// Text that place_views is given to report with; the cases expect failure() to equal it when some
// view's parent chain never reaches the top, and to stay empty otherwise.
constexpr const char* parent_missing = "parent missing";

// A block element of a model file.
nlohmann::json element(const std::string& type, std::uint64_t id, std::uint64_t parent, const std::string& name) {
  // For example, element("abs", 3, 2, "a") gives {"abs": {"id": 3, "parent": 2, "name": "a"}}, one
  // entry of a model's "blocks" list keyed by its block type.
  return {{type, {{"id", id}, {"parent", parent}, {"name", name}}}};
}

// The text of a whole model file; the links default to an empty list, so most cases give blocks
// only.
std::string model_text(const nlohmann::json& blocks, const nlohmann::json& links = nlohmann::json::array()) {
  return nlohmann::json{{"blocks", blocks}, {"links", links}}.dump();
}

class Loading : public ombrix::test::ModelFileFixture {
 protected:
  // "name in holder" of every view under the root, depth first.
  std::vector<std::string> placement() {
    std::vector<std::string> out;
    root().for_each([&](tb3::ViewBlock* view) {
      if (view != &root()) out.push_back(view->properties->name + " in " + holder_name(view->properties->parent));
    });
    return out;
  }
};

// Placement of hand-written block lists into the root.
struct placement_case_t {
  const char* name;
  std::vector<nlohmann::json> blocks;
  // Order matters: a holder comes before what it holds, and siblings keep the order of the block
  // list.
  std::vector<std::string> placed;  // depth first
  // Whether failure() must read parent_missing; a holder that exists but is no subsystem drops its
  // views without that report.
  bool missing_shown;
};

// Lets gtest name a failing case by its label rather than dumping the struct's bytes.
void PrintTo(const placement_case_t& c, std::ostream* os) { *os << c.name; }

class PlaceViews : public Loading, public ::testing::WithParamInterface<placement_case_t> {};

TEST_P(PlaceViews, GivesTheTreeOfAWalkUpFromEachView) {
  const placement_case_t& c = GetParam();
  nlohmann::json doc = {{"blocks", c.blocks}};
  // All views are made first and placed in a second call, so a child listed before its holder, as
  // in the first case, still finds it.
  tb3::json::place_views(tb3::json::make_views(doc),
                         {.top = &root(), .top_id = 0, .keep_top_numbers = true, .parent_missing = parent_missing});
  EXPECT_EQ(placement(), c.placed);
  // failure() is empty when nothing was reported, which is what a case without missing_shown
  // expects.
  EXPECT_EQ(failure(), c.missing_shown ? parent_missing : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceViews,
    ::testing::Values(
        placement_case_t{"ChildrenListedBeforeTheirHolders",
                         {element("abs", 3, 2, "a"), element("subsys", 2, 1, "s2"), element("subsys", 1, 0, "s1")},
                         {"s1 in mainsys", "s2 in s1", "a in s2"},
                         false},
        placement_case_t{"MissingParentLeavesOutItsChainOnly",
                         {element("abs", 5, 99, "a"), element("subsys", 1, 0, "s"), element("abs", 6, 5, "b"),
                          element("abs", 7, 1, "c")},
                         {"s in mainsys", "c in s"},
                         true},
        placement_case_t{"TwoSubsystemsHoldingEachOther",
                         {element("subsys", 20, 21, "x"), element("subsys", 21, 20, "y"), element("abs", 23, 20, "a"),
                          element("constant", 24, 0, "c")},
                         {"c in mainsys"},
                         true},
        placement_case_t{"SubsystemHoldingItself",
                         {element("subsys", 22, 22, "x"), element("abs", 23, 22, "a"), element("subsys", 1, 0, "s")},
                         {"s in mainsys"},
                         true},
        placement_case_t{"ChainRunningIntoACircle",
                         {element("subsys", 30, 31, "x"), element("subsys", 31, 30, "y"), element("subsys", 32, 30, "z"),
                          element("abs", 33, 32, "a"), element("abs", 34, 0, "b")},
                         {"b in mainsys"},
                         true},
        placement_case_t{"HolderThatIsNoSubsystem",
                         {element("constant", 6, 0, "c"), element("abs", 8, 6, "a"), element("subsys", 9, 6, "s"),
                          element("abs", 10, 9, "b")},
                         {"c in mainsys"},
                         false},
        placement_case_t{"RepeatedIdGoesToItsFirstView",
                         {element("subsys", 4, 0, "first"), element("subsys", 4, 0, "second"),
                          element("abs", 7, 4, "a")},
                         {"first in mainsys", "a in first", "second in mainsys"},
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// Port blocks listed out of order: the port lists follow "portNumber" inside
// a subsystem, and the top's ports are numbered anew in the order listed.
TEST_F(Loading, PortListsFollowTheirNumbersOncePlaced) {
  // A port block whose "portNumber" property sets its place in the holder's port list; the kind
  // code is written as model files store it.
  const auto port = [](const char* type, std::uint64_t id, std::uint64_t parent, const char* name, int number) {
    nlohmann::json e = element(type, id, parent, name);
    e[type]["properties"] = {{"portNumber", {{"kind", 10}, {"value", number}}}};
    return e;
  };
  // A subsystem with id 500 stands in the root as the top, so the blocks whose parent is 500 are
  // placed into it rather than into the root.
  auto top = std::make_shared<tb3::ViewBlockSubSys>();
  top->properties->id = 500;
  root().insert_block(top, false);
  nlohmann::json doc = {{"blocks",
                         {element("subsys", 1, 500, "s"), port("inport", 2, 1, "i2", 2), port("inport", 3, 1, "i0", 0),
                          port("outport", 4, 1, "o1", 1), port("inport", 5, 1, "i1", 1), port("outport", 6, 1, "o0", 0),
                          port("inport", 7, 500, "t0", 5), port("outport", 8, 500, "u0", 3),
                          port("inport", 9, 500, "t1", 0)}}};
  // keep_top_numbers is left unset here, and the top's ports come out in listed order: t0 (number
  // 5) before t1 (number 0). Inside s the numbers 2, 0, 1 are sorted into i0, i1, i2.
  tb3::json::place_views(tb3::json::make_views(doc), {.top = top.get(), .top_id = 500});
  const auto names = [](const std::vector<std::shared_ptr<tb3::ViewBlock>>& ports) {
    std::vector<std::string> out;
    for (const auto& p : ports) out.push_back(p->properties->name);
    return out;
  };
  auto* s = dynamic_cast<tb3::ViewBlockSubSys*>(top->find_block(1));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(names(s->inports), (std::vector<std::string>{"i0", "i1", "i2"}));
  EXPECT_EQ(names(s->outports), (std::vector<std::string>{"o0", "o1"}));
  EXPECT_EQ(names(top->inports), (std::vector<std::string>{"t0", "t1"}));
  EXPECT_EQ(names(top->outports), (std::vector<std::string>{"u0"}));
  // The counts follow the placed ports: two inports and one outport under the top.
  EXPECT_EQ(top->properties->n_in, 2u);
  EXPECT_EQ(top->properties->n_out, 1u);
}

// The old rule, one view at a time: follow the parents through the views
// (the first of each id) until the top, a missing id, or more steps than views.
bool walks_up_to_top(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ids, std::size_t view) {
  std::unordered_map<std::uint64_t, std::uint64_t> parent_of;
  for (const auto& [id, parent] : ids) parent_of.emplace(id, parent);
  // The walk starts from the view's own parent, so a view whose id repeats an earlier one is still
  // placed when that parent reaches the top.
  std::uint64_t parent = ids[view].second;
  for (std::size_t step = 0; parent != 0; ++step) {
    const auto found = parent_of.find(parent);
    if (found == parent_of.end() || step > parent_of.size()) return false;
    parent = found->second;
  }
  return true;
}

class PlaceViewsRandom : public Loading, public ::testing::WithParamInterface<unsigned> {};

TEST_P(PlaceViewsRandom, PlacesExactlyTheViewsWhoseParentsReachTheTop) {
  std::mt19937 rng(GetParam());
  constexpr std::uint64_t views = 300;
  // Ids repeat now and then, parents are often missing or form circles.
  std::uniform_int_distribution<std::uint64_t> id(1, views + views / 10);
  std::uniform_int_distribution<std::uint64_t> parent(0, views + views / 3);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
  nlohmann::json blocks = nlohmann::json::array();
  for (std::uint64_t k = 0; k < views; ++k) {
    // Every seventh view sits directly under the top, so each seed has chains that do reach it.
    ids.emplace_back(id(rng), k % 7 == 0 ? 0 : parent(rng));
    blocks.push_back(element("subsys", ids.back().first, ids.back().second, "v" + std::to_string(k)));
  }
  nlohmann::json doc = {{"blocks", blocks}};
  const auto made = tb3::json::make_views(doc);
  tb3::json::place_views(made, {.top = &root(), .top_id = 0, .keep_top_numbers = true});
  std::set<std::string> expected;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (walks_up_to_top(ids, k)) expected.insert("v" + std::to_string(k));
  }
  // Placed: inserted into the root or into a holder (in the tree or not).
  std::set<std::string> placed;
  for (const auto& view : made) {
    // made holds one reference to each view; being inserted anywhere adds another, so a count
    // above one marks a placed view, even one inside a holder that never reached the tree.
    if (view.use_count() > 1) placed.insert(view->properties->name);
  }
  EXPECT_EQ(placed, expected);
}

// Fixed seeds keep each random model the same from run to run.
INSTANTIATE_TEST_SUITE_P(Seeds, PlaceViewsRandom, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

// Models read by LOAD; every id is then looked up with and without the index.
struct lookup_case_t {
  const char* name;
  // File name -> text; "main.txt" is loaded. "@" in a text stands for the folder.
  std::vector<std::pair<const char*, std::string>> files;
};

void PrintTo(const lookup_case_t& c, std::ostream* os) { *os << c.name; }

// A chain of depth subsystems, each inside the one before it and each holding one abs block; the
// abs ids start at 1001 so they never meet the subsystem ids 1..depth.
std::string nested_text(int depth) {
  nlohmann::json blocks = nlohmann::json::array();
  for (int level = 1; level <= depth; ++level) {
    blocks.push_back(element("subsys", level, level - 1, "s" + std::to_string(level)));
    blocks.push_back(element("abs", 1000 + level, level, "a" + std::to_string(level)));
  }
  return model_text(blocks);
}

// The path is written as "@/file" and load_case swaps "@" for the scratch folder, so references
// resolve to the files the case writes.
nlohmann::json refsys(std::uint64_t id, std::uint64_t parent, const std::string& file) {
  return {{"refsys",
           {{"id", id}, {"parent", parent}, {"name", "r" + std::to_string(id)},
            {"properties", {{"path", {{"kind", 14}, {"value", "@/" + file}}}}}}}};
}

// Two blocks at the top joined by a single link with two points; each copy of this file
// contributes exactly one link.
const std::string leaf_text = model_text(
    {element("constant", 1, 0, "c"), element("abs", 2, 0, "a")},
    {{{"srcId", 1}, {"dstId", 2}, {"srcPort", 0}, {"dstPort", 0}, {"points", {{1, 2}, {3, 4}}}}});

class IndexedLookup : public Loading, public ::testing::WithParamInterface<lookup_case_t> {
 protected:
  void load_case(const lookup_case_t& c) {
    const fs::path folder = scratch_dir("lookup");
    for (const auto& [file, text] : c.files) {
      std::string written = text;
      // The scan for the next "@" resumes at the place where the folder was written in.
      for (std::size_t at = written.find('@'); at != std::string::npos; at = written.find('@', at)) {
        written.replace(at, 1, folder.string());
      }
      write_file(folder / file, written);
    }
    // The test requires load to return a false value for every case, including the self-including
    // reference.
    ASSERT_FALSE(tb3::json::load(folder / "main.txt"));
  }

  // Every id of the tree, every parent id, and ids no view holds.
  std::set<std::uint64_t> ids_to_ask() {
    // 0 is the root's id; 77777 and 1 << 30 are ids the cases do not use, and id + 1 probes the
    // neighbours of every view.
    std::set<std::uint64_t> ids = {0, 1, 77777, 1u << 30};
    root().for_each([&](tb3::ViewBlock* view) {
      ids.insert(view->properties->id);
      ids.insert(view->properties->parent);
      ids.insert(view->properties->id + 1);
    });
    return ids;
  }
};

TEST_P(IndexedLookup, FindsWhatTheDepthFirstWalkFinds) {
  load_case(GetParam());
  const std::set<std::uint64_t> ids = ids_to_ask();
  std::vector<tb3::ViewBlock*> walked;
  // These answers come from the walk, since the assertion that follows shows no index is active
  // yet.
  for (const std::uint64_t id : ids) walked.push_back(tb3::find_block_by_id(id));
  ASSERT_EQ(tb3::BlockIndex::active(), nullptr);
  // From here on find_block_by_id goes through the index for as long as the scope lives.
  const tb3::BlockIndex::scope_t index;
  ASSERT_NE(tb3::BlockIndex::active(), nullptr);
  std::size_t k = 0;
  // k follows the same set order in which walked was filled, so each answer is compared with its
  // own id.
  for (const std::uint64_t id : ids) EXPECT_EQ(tb3::find_block_by_id(id), walked[k++]) << "id " << id;
}

TEST_P(IndexedLookup, ViewsRemovedOrAddedMeanwhileAreFoundAsByTheWalk) {
  load_case(GetParam());
  const tb3::BlockIndex::scope_t index;
  // The first child of the root goes (with what it holds); a new view takes its id.
  ASSERT_FALSE(root().children.empty());
  const std::uint64_t gone = root().children.front()->properties->id;
  // The whole first subtree goes, so the index must stop returning its views.
  root().delete_block(0);
  auto added = ombrix::test::drop(root(), "abs");
  added->properties->id = gone;
  // The index is told about the new view, which reuses the deleted view's id; afterwards every
  // lookup must match a fresh walk.
  if (tb3::BlockIndex* active = tb3::BlockIndex::active()) active->add_below(root());
  for (const std::uint64_t id : ids_to_ask()) {
    tb3::ViewBlock* indexed = tb3::find_block_by_id(id);
    // find_block searches only below the root, so id 0 is mapped to the root by hand.
    tb3::ViewBlock* walked = id == 0 ? &root() : root().find_block(id);
    EXPECT_EQ(indexed, walked) << "id " << id << (id == gone ? " (taken again)" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexedLookup,
    ::testing::Values(
        lookup_case_t{"NestedDeep", {{"main.txt", nested_text(300)}}},
        lookup_case_t{"ReferencesInReferences",
                      {{"main.txt", model_text({refsys(1, 0, "mid.txt"), element("subsys", 2, 0, "s"),
                                                refsys(3, 2, "mid.txt")})},
                       {"mid.txt", model_text({refsys(1, 0, "leaf.txt"), refsys(2, 0, "leaf.txt")})},
                       {"leaf.txt", leaf_text}}},
        lookup_case_t{"MissingParents",
                      {{"main.txt", model_text({element("abs", 5, 99, "orphan"), element("abs", 23, 22, "z"),
                                                element("constant", 6, 0, "c"), element("abs", 8, 6, "under_c"),
                                                element("subsys", 1, 0, "s"), element("abs", 9, 1, "a")})}}},
        lookup_case_t{"ReferenceThatIncludesItself",
                      {{"main.txt", model_text({refsys(1, 0, "a.txt"), element("abs", 2, 0, "x")})},
                       {"a.txt", model_text({refsys(1, 0, "a.txt"), element("abs", 2, 0, "y")})}}}),
    [](const auto& info) { return std::string(info.param.name); });

// References inside references, inside plain subsystems: each referenced
// model holds what its file holds on its own, links included, and the
// global model holds each link of the views once.
TEST_F(Loading, NestedReferencesHoldTheirFilesAndEachLinkOnce) {
  const fs::path folder = scratch_dir("refs");
  // Unlike the lookup cases, paths here are written out in full rather than through "@".
  const auto at = [&](const std::string& file) { return (folder / file).string(); };
  const auto path = [&](std::uint64_t id, std::uint64_t parent, const std::string& file) {
    return nlohmann::json{{"refsys",
                           {{"id", id}, {"parent", parent}, {"name", "r" + std::to_string(id)},
                            {"properties", {{"path", {{"kind", 14}, {"value", at(file)}}}}}}}};
  };
  write_file(folder / "leaf.txt", leaf_text);
  // mid holds two references to leaf, one at its top and one inside s; main references mid twice,
  // once inside outer, which makes four copies of leaf in all.
  write_file(folder / "mid.txt", model_text({path(1, 0, "leaf.txt"), element("subsys", 2, 0, "s"),
                                             path(3, 2, "leaf.txt")}));
  write_file(folder / "main.txt",
             model_text({element("subsys", 1, 0, "outer"), path(2, 1, "mid.txt"), path(3, 0, "mid.txt")}));

  // Loading leaf by itself first records what one copy should hold, for comparison with each
  // reference to it.
  ASSERT_FALSE(tb3::json::load(folder / "leaf.txt"));
  const std::vector<std::string> leaf = contents(root());
  ASSERT_FALSE(tb3::json::load(folder / "main.txt"));
  EXPECT_EQ(failure(), "");

  std::size_t leaves = 0;
  std::size_t view_links = 0;
  root().for_each([&](tb3::ViewBlock* view) {
    auto* holder = dynamic_cast<tb3::ViewBlockSubSys*>(view);
    if (holder == nullptr) return;
    view_links += holder->links.links.size();
    auto* r = dynamic_cast<tb3::ViewBlockRefSys*>(holder);
    if (r == nullptr) return;
    // Only references whose path is the leaf file are counted; the mid references are holders too
    // but are skipped here.
    const std::string file = r->properties->properties.at("path").value.value.text;
    if (file != at("leaf.txt")) return;
    ++leaves;
    EXPECT_EQ(contents(*r), leaf) << r->properties->name;
  });
  EXPECT_EQ(leaves, 4u);
  // Only the leaf copies hold links, one each, so four links are spread over the views.
  EXPECT_EQ(view_links, 4u);
  std::size_t entries = 0;
  for (const trenka::link_t& entry : tb3::global_model_or_new().links) {
    EXPECT_TRUE(entry.shown);
    ++entries;
  }
  // The global model must list each view's link once, and each entry must be shown.
  EXPECT_EQ(entries, view_links);
}

}  // namespace
