// The block clipboard with a fake clipboard: a group with small ids pasted
// twice, a subsystem copied with only its inner links, the whole model,
// Ctrl+V on the canvas, paste into the subsystem shown, and clipboard texts
// that are not block data.
#include "ui/modelbuilder/model_clipboard.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/modelbuilder/model_file_fixture.h"
#include "tests/ui/modelbuilder/pointer_frames.h"
#include "ui/workspace/text_editor/clipboard.h"

namespace tb3 = selkar::tb3;
using ombrix::test::drop;

namespace {

// The failure shown for text that parses as JSON but is not a block list, such as [] or {}.
constexpr const char* not_block_data = "Clipboard does not contain valid ombrix block data.";

// A copied group with ids 1..9 and numbers made of the same digits: S (1)
// holds inport 2 -> abs 3 -> outport 4 and a subsystem 7 with constant 8 ->
// display 9; constant 5 -> S -> display 6 at the top; a link 5 -> 12 to a
// block that was not copied.
constexpr const char* small_group = R"({
  "blocks": [
    {"subsys": {"id": 1, "parent": 0, "name": "S", "x": 5, "y": 15, "w": 100, "h": 100, "nIn": 1, "nOut": 1}},
    {"inport": {"id": 2, "parent": 1, "name": "i", "x": 1, "y": 5, "w": 30, "h": 34, "nIn": 0, "nOut": 1,
                "properties": {"portNumber": {"kind": 10, "value": 0}}}},
    {"abs": {"id": 3, "parent": 1, "name": "a", "x": 3, "y": 3, "w": 70, "h": 34, "nIn": 1, "nOut": 1}},
    {"outport": {"id": 4, "parent": 1, "name": "o", "x": 9, "y": 5, "w": 30, "h": 34, "nIn": 1, "nOut": 0,
                 "properties": {"portNumber": {"kind": 10, "value": 0}}}},
    {"subsys": {"id": 7, "parent": 1, "name": "T", "x": 7, "y": 77, "w": 100, "h": 100, "nIn": 0, "nOut": 0}},
    {"constant": {"id": 8, "parent": 7, "name": "k8", "x": 8, "y": 8, "w": 70, "h": 34, "nIn": 0, "nOut": 1,
                  "properties": {"expression": {"kind": 14, "value": "8"}}}},
    {"display": {"id": 9, "parent": 7, "name": "d9", "x": 9, "y": 98, "w": 70, "h": 34, "nIn": 1, "nOut": 0}},
    {"constant": {"id": 5, "parent": 0, "name": "k", "x": 55, "y": 5, "w": 70, "h": 34, "nIn": 0, "nOut": 1,
                  "properties": {"expression": {"kind": 14, "value": "5*55+1"}}}},
    {"display": {"id": 6, "parent": 0, "name": "d", "x": 15, "y": 51, "w": 70, "h": 34, "nIn": 1, "nOut": 0}}
  ],
  "links": [
    {"srcId": 2, "dstId": 3, "srcPort": 0, "dstPort": 0, "name": "", "points": [[1, 2], [3, 4]]},
    {"srcId": 3, "dstId": 4, "srcPort": 0, "dstPort": 0, "name": "", "points": [[5, 6], [7, 8]]},
    {"srcId": 8, "dstId": 9, "srcPort": 0, "dstPort": 0, "name": "", "points": [[8, 9], [9, 8]]},
    {"srcId": 5, "dstId": 1, "srcPort": 0, "dstPort": 0, "name": "", "points": [[55, 5], [5, 15]]},
    {"srcId": 1, "dstId": 6, "srcPort": 0, "dstPort": 0, "name": "", "points": [[15, 1], [15, 51]]},
    {"srcId": 5, "dstId": 12, "srcPort": 0, "dstPort": 0, "name": "", "points": [[5, 12], [12, 5]]}
  ]
})";

// What S of the group holds once pasted: nothing renamed, moved or renumbered.
const std::vector<std::string> small_group_inside = {
    R"(inport i at 1,5 30x34 ports 0/1 portNumber={"kind":10,"value":0})",
    "abs a at 3,3 70x34 ports 1/1",
    R"(outport o at 9,5 30x34 ports 1/0 portNumber={"kind":10,"value":0})",
    "subsys T at 7,77 100x100 ports 0/0",
    "link k8:0 -> d9:0 (8,9) (9,8)",
    R"(constant k8 at 8,8 70x34 ports 0/1 expression={"kind":14,"value":"8"})",
    "display d9 at 9,98 70x34 ports 1/0",
    "link i:0 -> a:0 (1,2) (3,4)",
    "link a:0 -> o:0 (5,6) (7,8)",
};

// Paste tests over the fake clipboard, starting from a root these tests treat as empty.
class Clipboard : public ombrix::test::ClipboardFixture {
 protected:
  // The top-level children added since `first`.
  std::vector<tb3::ViewBlock*> pasted(std::size_t first) {
    // Relies on a paste appending its top-level blocks to the root's children in clipboard order.
    std::vector<tb3::ViewBlock*> out;
    for (std::size_t i = first; i < root().children.size(); ++i) out.push_back(root().children[i].get());
    return out;
  }

  // Walks each block with for_each; the checks for nine ids per copy rely on the walk reaching
  // nested blocks.
  static std::set<std::uint64_t> ids_under(const std::vector<tb3::ViewBlock*>& group) {
    std::set<std::uint64_t> ids;
    for (tb3::ViewBlock* top : group) top->for_each([&](tb3::ViewBlock* v) { ids.insert(v->properties->id); });
    return ids;
  }
};

// The group's corner is its smallest top-level x and y, (5,5). A paste at (300,200) therefore puts
// S at (300,210), k at (350,200) and d at (310,246). The link 5 -> 12 must not reach the outside
// display, even though that display has id 12.
TEST_F(Clipboard, SmallIdsPastedTwiceGiveTwoIndependentCopies) {
  auto outside = drop(root(), "display", 600, 600);
  outside->properties->id = 12;
  fake.text = small_group;
  struct corner_t {
    float x, y;
  };
  // Two separate pastes, so the second copy must avoid every id and name the first one took.
  const corner_t corners[] = {{300, 200}, {50, 60}};
  std::vector<std::set<std::uint64_t>> copies;
  for (const corner_t& at : corners) {
    const std::size_t first = root().children.size();
    tb3::clipboard::load(at.x, at.y);
    EXPECT_EQ(failure(), "");
    const std::vector<tb3::ViewBlock*> group = pasted(first);
    // Only S, k and d are top level; the other six blocks go inside S.
    ASSERT_EQ(group.size(), 3u);
    // In clipboard order, moved by the same step, under new names.
    const struct {
      std::string_view type;
      float x, y;
    } expected[] = {{"subsys", 5, 15}, {"constant", 55, 5}, {"display", 15, 51}};
    for (std::size_t i = 0; i < group.size(); ++i) {
      const trenka::PropertiesBlock& p = *group[i]->properties;
      EXPECT_EQ(group[i]->type(), expected[i].type);
      EXPECT_EQ(p.x, at.x + expected[i].x - 5.0f);
      EXPECT_EQ(p.y, at.y + expected[i].y - 5.0f);
      EXPECT_EQ(p.parent, 0u);
      // The display's suffix is one higher than the others': the outside display already holds the
      // first free display name. Example: the first paste gives subsys0, constant0 and display1;
      // the second gives subsys1, constant1 and display2.
      EXPECT_EQ(p.name, trenka::format("{:s}{:d}", expected[i].type, copies.size() + (i == 2 ? 1 : 0)));
    }
    // The expression keeps its text as written, not a computed value.
    EXPECT_EQ(group[1]->properties->properties.at("expression").value.value.text, std::string("5*55+1"));
    auto* s = dynamic_cast<tb3::ViewBlockSubSys*>(group[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(contents(*s), small_group_inside);
    // The port counts follow the one inport and one outport inside the copy.
    EXPECT_EQ(s->properties->n_in, 1u);
    EXPECT_EQ(s->properties->n_out, 1u);
    copies.push_back(ids_under(group));
  }
  // New ids everywhere, none shared between the copies or with the model.
  ASSERT_EQ(copies[0].size(), 9u);
  ASSERT_EQ(copies[1].size(), 9u);
  for (const auto& ids : copies) {
    for (std::uint64_t id : ids) EXPECT_GT(id, 12u);
  }
  std::vector<std::uint64_t> shared;
  // std::set keeps its ids sorted, which set_intersection requires.
  std::set_intersection(copies[0].begin(), copies[0].end(), copies[1].begin(), copies[1].end(),
                        std::back_inserter(shared));
  EXPECT_TRUE(shared.empty());
  // Each copy links its own constant and display to its own subsystem; the
  // block that was not copied gets nothing.
  ASSERT_EQ(root().links.links.size(), 4u);
  for (std::size_t k = 0; k < 2; ++k) {
    // Links are appended paste by paste, so copy k's links sit at indexes 2k and 2k+1.
    for (const tb3::link_t& l :
         std::vector(root().links.links.begin() + 2 * k, root().links.links.begin() + 2 * k + 2)) {
      EXPECT_EQ(copies[k].count(l.source->properties->id), 1u);
      EXPECT_EQ(copies[k].count(l.destination->properties->id), 1u);
    }
  }
}

TEST_F(Clipboard, CopiedSubsystemKeepsOnlyLinksWithBothEndsCopied) {
  // Ids chosen so that a copied id's digits begin an outside one and back.
  auto a = drop(root(), "constant", 0, 0);
  a->properties->id = 51;
  auto s = std::make_shared<tb3::ViewBlockSubSys>();
  s->properties->id = 1;
  s->properties->x = 100;
  // Named before insertion; the pasted copy must then take subsys1.
  root().unique_name(*s);
  root().insert_block(s, false);
  auto in = drop(*s, "inport", 0, 0);
  in->properties->id = 123;
  auto abs = drop(*s, "abs", 100, 0);
  abs->properties->id = 5;
  auto d = drop(root(), "display", 300, 0);
  d->properties->id = 12;
  connect(*s, *in, 0, *abs, 0);
  connect(root(), *a, 0, *s, 0);
  connect(root(), *s, 0, *d, 0);
  const std::vector<std::string> before = describe(root());

  // Passing a block copies only it and its contents. The text is indented JSON with no "model"
  // member, and only the inport-to-abs link has both ends inside.
  tb3::clipboard::save(s.get());
  EXPECT_EQ(selkar::Status::text(), "Copied to the clipboard.");
  const nlohmann::json doc = nlohmann::json::parse(fake.text);
  EXPECT_EQ(fake.text, doc.dump(2));
  EXPECT_FALSE(doc.contains("model"));
  ASSERT_EQ(doc.at("blocks").size(), 3u);
  ASSERT_EQ(doc.at("links").size(), 1u);
  EXPECT_EQ(doc.at("links")[0].at("srcId"), 123u);
  EXPECT_EQ(doc.at("links")[0].at("dstId"), 5u);
  // Copying must leave the model unchanged.
  EXPECT_EQ(describe(root()), before);

  // The paste brings the subsystem with its one link; nothing is doubled.
  tb3::clipboard::load(0, 300);
  EXPECT_EQ(failure(), "");
  ASSERT_EQ(root().children.size(), 4u);
  auto* copy = dynamic_cast<tb3::ViewBlockSubSys*>(root().children[3].get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->properties->name, "subsys1");
  EXPECT_EQ(contents(*copy), contents(*s));
  EXPECT_EQ(root().links.links.size(), 2u);
  EXPECT_EQ(s->links.links.size(), 1u);
  // The original subsystem still reads as the part of the earlier root description that covered
  // it.
  EXPECT_EQ(describe(*s), std::vector(before.begin() + 4, before.begin() + 8));
}

// save() with no block copies the whole model, including times.end, which is stored as the number
// 4.0. Pasting it back appends a second constant and display, and a link between those two new
// blocks.
TEST_F(Clipboard, WholeModelCarriesBlocksLinksAndParameters) {
  auto k = drop(root(), "constant", 0, 0);
  auto d = drop(root(), "display", 200, 0);
  connect(root(), *k, 0, *d, 0);
  tb3::model_builder.times.end = "4";
  tb3::clipboard::save();
  EXPECT_EQ(selkar::Status::text(), "Copied to the clipboard.");
  const nlohmann::json doc = nlohmann::json::parse(fake.text);
  EXPECT_EQ(doc.at("blocks").size(), 2u);
  EXPECT_EQ(doc.at("links").size(), 1u);
  EXPECT_EQ(doc.at("model").at("tf").at("value"), 4.0);

  tb3::clipboard::load(0, 100);
  ASSERT_EQ(root().children.size(), 4u);
  ASSERT_EQ(root().links.links.size(), 2u);
  EXPECT_EQ(root().links.links[1].source, root().children[2].get());
  EXPECT_EQ(root().links.links[1].destination, root().children[3].get());
}

// The subsystem on top of the navigation stack receives the paste. The group's corner is (20,50),
// so a paste at (10,10) moves x 40 to 30 and y 90 to 50. Each block gets a name, s's id as its
// parent, and a count in n_in, while the root keeps its one child.
TEST_F(Clipboard, PastesIntoTheSubsystemShown) {
  auto s = std::make_shared<tb3::ViewBlockSubSys>();
  root().insert_block(s, false);
  tb3::model_builder.ground.navigation.push_back(s);
  // Neither block has a parent or name; the paste supplies both.
  fake.text = R"({"blocks": [{"inport": {"id": 3, "x": 40, "y": 50}}, {"inport": {"id": 4, "x": 20, "y": 90}}]})";
  tb3::clipboard::load(10, 10);
  ASSERT_EQ(s->children.size(), 2u);
  EXPECT_EQ(s->properties->n_in, 2u);
  EXPECT_EQ(s->children[0]->properties->name, "inport0");
  EXPECT_EQ(s->children[1]->properties->name, "inport1");
  EXPECT_EQ(s->children[0]->properties->x, 30.0f);
  EXPECT_EQ(s->children[1]->properties->y, 50.0f);
  EXPECT_EQ(s->children[0]->properties->parent, s->properties->id);
  EXPECT_EQ(root().children.size(), 1u);
}

struct orphan_case_t {
  const char* name;
  const char* blocks;  // the "blocks" list; a constant with id 3 is pasted
};

void PrintTo(const orphan_case_t& c, std::ostream* os) { *os << c.name; }

class ClipboardOrphans : public Clipboard, public ::testing::WithParamInterface<orphan_case_t> {};

// Only the constant, whose parent is missing, reaches the root. Blocks whose parents never lead
// there are dropped, and a generic error is shown.
TEST_P(ClipboardOrphans, AreDroppedWithTheMessage) {
  fake.text = std::string(R"({"blocks": )") + GetParam().blocks + "}";
  tb3::clipboard::load(0, 0);
  EXPECT_EQ(failure(), "Error while loading data from clipboard.");
  ASSERT_EQ(root().children.size(), 1u);
  EXPECT_EQ(root().children[0]->type(), "constant");
}

// In the first case abs 2 hangs under a block of unknown type. The other two cases chain parents
// back onto themselves.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardOrphans,
    ::testing::Values(
        orphan_case_t{"ParentOfUnknownType",
                      R"([{"nosuch": {"id": 1}}, {"abs": {"id": 2, "parent": 1}}, {"constant": {"id": 3}}])"},
        orphan_case_t{"ParentsInACircle", R"([{"subsys": {"id": 1, "parent": 2}}, {"subsys": {"id": 2, "parent": 1}},
                                             {"constant": {"id": 3}}])"},
        orphan_case_t{"OwnParent", R"([{"subsys": {"id": 1, "parent": 1}}, {"constant": {"id": 3}}])"}),
    [](const auto& info) { return std::string(info.param.name); });

struct bad_text_t {
  const char* name;
  const char* text;
  const char* shown;  // the text shown, or the start of a parse error
};

void PrintTo(const bad_text_t& c, std::ostream* os) { *os << c.name; }

class ClipboardBadText : public Clipboard, public ::testing::WithParamInterface<bad_text_t> {};

// A block whose "x" is nested 100,000 levels deep: refused before it is read.
const std::string nested_too_deeply =
    R"({"blocks": [{"abs": {"id": 1, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}}]}";

// The failure must begin with the expected text, and the model must read exactly as before the
// paste.
TEST_P(ClipboardBadText, ShowsWhyAndPastesNothing) {
  const bad_text_t& c = GetParam();
  drop(root(), "constant", 0, 0);
  const std::vector<std::string> before = describe(root());
  fake.text = c.text;
  tb3::clipboard::load(0, 0);
  // rfind from position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(failure().rfind(c.shown, 0), 0u) << failure();
  EXPECT_EQ(describe(root()), before);
}

// Text that is not JSON fails with nlohmann's parse error. JSON without blocks gives
// not_block_data. A mistyped field is named by its path, such as "x: " or "links[0]". Nesting of
// 100,000 levels is refused with the 512-level message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardBadText,
    ::testing::Values(bad_text_t{"PlainText", "two blocks please", "[json.exception.parse_error.101]"},
                      bad_text_t{"Empty", "", "[json.exception.parse_error.101]"},
                      bad_text_t{"EmptyArray", "[]", not_block_data}, bad_text_t{"NoBlocks", "{}", not_block_data},
                      bad_text_t{"MistypedBlock", R"({"blocks": [{"abs": {"x": "left"}}]})", "x: "},
                      bad_text_t{
                          "MistypedLink",
                          R"({"blocks": [{"abs": {"id": 1}}], "links": [{"srcId": 1, "dstId": 1, "srcPort": "x"}]})",
                          "links[0]"},
                      bad_text_t{"NestedTooDeeply", nested_too_deeply.c_str(), "JSON text nested deeper than 512 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl+V on the canvas of the root, with the pointer at a canvas point.
class ClipboardKeys : public Clipboard, public ombrix::test::PointerFrames<ClipboardKeys> {
  // Gives the PointerFrames base access to the protected members below.
  friend ombrix::test::PointerFrames<ClipboardKeys>;

 protected:
  // Canvas points map to the screen by adding the placement's screen offset.
  ImVec2 screen_point(float x, float y) const { return {placement.screen_x + x, placement.screen_y + y}; }
  // Each frame draws the root's canvas in a window that covers the whole display and is focused
  // every frame.
  void frame() {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::SetNextWindowFocus();
      ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
      root().draw_canvas(placement);
      ImGui::End();
    });
  }

  ombrix::test::HeadlessImGui imgui{true};
  selkar::gfx::gto_t placement{0, 0, 100, 50, 700, 500, 1};
};

// After one frame to lay out the canvas, Ctrl+V with the pointer at (300,200) places the group's
// smallest x and y exactly there.
TEST_F(ClipboardKeys, CtrlVPutsTheGroupCornerUnderThePointer) {
  fake.text = small_group;
  frame();
  move(300, 200);
  chord(GLFW_KEY_V, true);
  ASSERT_EQ(root().children.size(), 3u);
  float min_x = 1e9f;
  float min_y = 1e9f;
  for (const auto& child : root().children) {
    min_x = std::min(min_x, child->properties->x);
    min_y = std::min(min_y, child->properties->y);
  }
  EXPECT_EQ(min_x, 300.0f);
  EXPECT_EQ(min_y, 200.0f);
}

}  // namespace
