// Subsystem model operations: port blocks and their numbering, the enable
// block, names, deletion with the parent's link fix-ups, lookups and the
// referenced-model reload.
#include "ui/modelbuilder/view_block_subsys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/modelbuilder/subsystem_model.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"

namespace tb3 = selkar::tb3;
using ombrix::test::drop;
using ombrix::test::port_number_of;

namespace {

// The exact status text expected when a second enable block is dropped into a subsystem that
// already has one; it is compared verbatim against the status line.
constexpr const char* one_enable = "Only one enable block per subsystem is allowed.";

// A root with A -> S -> B; S holds inports in0..in2, outports out0..out2 and
// an enable block, and inside S in1 -> out1.
class SubsystemModel : public ::testing::Test {
 protected:
  // The subsystem is named by the root before insertion, and the root then owns it, so s is a
  // plain pointer that stays valid only while root holds the tree.
  void SetUp() override {
    tb3::setup_as_main();
    root = tb3::root_subsystem;
    a = drop(*root, "add", 0, 0);
    auto sub = std::make_shared<tb3::ViewBlockSubSys>();
    s = sub.get();
    root->unique_name(*sub);
    root->insert_block(sub, false);
    b = drop(*root, "display", 400, 0);
    // Ports are dropped in a fixed order at rising y, so the expected port numbers 0, 1, 2 come
    // from drop order.
    for (int i = 0; i < 3; ++i) drop(*s, "inport", 0, 100.0f * i);
    for (int i = 0; i < 3; ++i) drop(*s, "outport", 300, 100.0f * i);
    drop(*s, "enable", 150, 0);
    // The single inner link joins in1 to out1, so the delete cases can check that removing either
    // end removes it, giving 0 inner links.
    s->links.links.push_back({s->inports[1].get(), s->outports[1].get(), 0, 0, {}});
    // Port 2 is linked twice to check that duplicates are renumbered together, and port -1 is the
    // enable port, which renumbering must leave alone.
    for (std::int16_t port : {0, 1, 2, 2, -1}) root->links.links.push_back({a.get(), s, 0, port, {}});
    for (std::int16_t port : {0, 1, 2}) root->links.links.push_back({s, b.get(), port, 0, {}});
  }
  // Clearing the global root frees the whole tree, so s dangles from here on and the next test
  // starts from a fresh main subsystem.
  void TearDown() override { tb3::root_subsystem.reset(); }

  // Ports are collected in link-list order, so the expected vectors check both the renumbering and
  // that the surviving links keep their order.
  std::vector<int> input_ports() const {
    std::vector<int> out;
    for (const auto& l : root->links.links)
      if (l.destination == s) out.push_back(l.destination_port);
    return out;
  }
  std::vector<int> output_ports() const {
    std::vector<int> out;
    for (const auto& l : root->links.links)
      if (l.source == s) out.push_back(l.source_port);
    return out;
  }
  // A name that is not found gives children.size(), an index past the end, which the "Other" case
  // uses to check that such a delete changes nothing.
  std::size_t index_of(std::string_view name) const {
    for (std::size_t i = 0; i < s->children.size(); ++i)
      if (s->children[i]->properties->name == name) return i;
    return s->children.size();
  }

  std::shared_ptr<tb3::ViewBlockSubSys> root;
  std::shared_ptr<tb3::ViewBlock> a;
  std::shared_ptr<tb3::ViewBlock> b;
  tb3::ViewBlockSubSys* s = nullptr;
};

// The labels are the port numbers as text, and inport_name(3) is one past the last port, which
// gives an empty string.
TEST_F(SubsystemModel, PortBlocksAreNumberedInDropOrderAndNameTheInputs) {
  EXPECT_EQ(s->properties->n_in, 3u);
  EXPECT_EQ(s->properties->n_out, 3u);
  EXPECT_TRUE(s->has_enable_port);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(port_number_of(*s->inports[i]), static_cast<int>(i));
    EXPECT_EQ(s->inport_name(i), "inport" + std::to_string(i));
    EXPECT_EQ(s->outport_name(i), "outport" + std::to_string(i));
    EXPECT_EQ(s->inports[i]->label, std::to_string(i));
  }
  EXPECT_EQ(s->inport_name(3), "");
  EXPECT_EQ(s->properties->w, 100.0f);
  EXPECT_EQ(s->properties->h, 100.0f);
  for (const auto& child : s->children) EXPECT_EQ(child->properties->parent, s->properties->id);
}

// Each row names the child to delete and the state expected afterwards: the root's port lists into
// and out of S, the port counts, the enable flag and the number of links inside S.
struct delete_case_t {
  const char* name;
  const char* child;
  std::vector<int> inputs;   // destination ports of the root's links into S
  std::vector<int> outputs;  // source ports of the root's links from S
  std::uint64_t n_in;
  std::uint64_t n_out;
  bool enable;
  std::size_t inner_links;
};

// GoogleTest calls this to print a parameter in failure messages, so a row shows its name instead
// of raw bytes.
void PrintTo(const delete_case_t& c, std::ostream* os) { *os << c.name; }

class DeletePortBlock : public SubsystemModel, public ::testing::WithParamInterface<delete_case_t> {};

// Deleting inport1 turns the ports 0, 1, 2, 2, -1 into 0, 1, 1, -1: port 1's link goes, both
// port-2 links become 1, -1 stays, and the in1 -> out1 link inside S goes too.
TEST_P(DeletePortBlock, RenumbersAndFixesTheParentsLinks) {
  const delete_case_t& c = GetParam();
  s->delete_block(index_of(c.child));
  EXPECT_EQ(input_ports(), c.inputs);
  EXPECT_EQ(output_ports(), c.outputs);
  EXPECT_EQ(s->properties->n_in, c.n_in);
  EXPECT_EQ(s->properties->n_out, c.n_out);
  EXPECT_EQ(s->has_enable_port, c.enable);
  EXPECT_EQ(s->links.links.size(), c.inner_links);
  ASSERT_EQ(s->inports.size(), c.n_in);
  ASSERT_EQ(s->outports.size(), c.n_out);
  for (std::size_t i = 0; i < c.n_in; ++i) EXPECT_EQ(port_number_of(*s->inports[i]), static_cast<int>(i));
  for (std::size_t i = 0; i < c.n_out; ++i) EXPECT_EQ(port_number_of(*s->outports[i]), static_cast<int>(i));
}

// Deleting inport0 drops port 0 and shifts 1 and 2 down to 0 and 1, while the enable row removes
// only the -1 link and clears has_enable_port.
INSTANTIATE_TEST_SUITE_P(
    Subsystem, DeletePortBlock,
    ::testing::Values(delete_case_t{"Inport1", "inport1", {0, 1, 1, -1}, {0, 1, 2}, 2, 3, true, 0},
                      delete_case_t{"Inport2", "inport2", {0, 1, -1}, {0, 1, 2}, 2, 3, true, 1},
                      delete_case_t{"Inport0", "inport0", {0, 1, 1, -1}, {0, 1, 2}, 2, 3, true, 1},
                      delete_case_t{"Outport0", "outport0", {0, 1, 2, 2, -1}, {0, 1}, 3, 2, true, 1},
                      delete_case_t{"Outport1", "outport1", {0, 1, 2, 2, -1}, {0, 1}, 3, 2, true, 0},
                      delete_case_t{"Enable", "enable0", {0, 1, 2, 2}, {0, 1, 2}, 3, 3, false, 1},
                      delete_case_t{"Other", "none", {0, 1, 2, 2, -1}, {0, 1, 2}, 3, 3, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// After inport1 goes, the former inport2 keeps its name but its label becomes "1", its new port
// number.
TEST_F(SubsystemModel, DeletingPort1KeepsTheOtherNamesInOrder) {
  s->delete_block(index_of("inport1"));
  EXPECT_EQ(s->inport_name(0), "inport0");
  EXPECT_EQ(s->inport_name(1), "inport2");
  EXPECT_EQ(s->inports[1]->label, "1");
}

// Pending tasks are drained before checking, and the child count together with the expired weak
// pointer show that the refused block was neither added nor kept alive.
TEST_F(SubsystemModel, SecondEnableIsRefusedWithTheMessage) {
  selkar::Status::clear();
  const std::size_t before = s->children.size();
  std::weak_ptr<tb3::ViewBlock> second = drop(*s, "enable");
  selkar::tasks::drain();
  EXPECT_EQ(s->children.size(), before);
  EXPECT_TRUE(second.expired());
  EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::fail);
  EXPECT_EQ(selkar::Status::text(), one_enable);
  // After the enable block is deleted a new one is taken.
  s->delete_block(index_of("enable0"));
  drop(*s, "enable");
  EXPECT_TRUE(s->has_enable_port);
}

// Ports inserted with true keep their stored numbers, and inports ends up ordered by number, 3
// then 7. A dropped port takes 2, the count before it, sorts first, and raises n_in to 3.
TEST_F(SubsystemModel, LoadedPortsKeepTheirNumbersAndPastedOnesFollow) {
  auto sub = std::make_shared<tb3::ViewBlockSubSys>();
  root->insert_block(sub, true);
  sub->properties->n_in = 2;
  for (int number : {7, 3}) {
    auto port = tb3::make_view_block("inport");
    port->properties->properties["portNumber"].value = var_t(number);
    sub->insert_block(port, true);
  }
  EXPECT_EQ(sub->properties->n_in, 2u);
  EXPECT_EQ(port_number_of(*sub->inports[0]), 3);
  EXPECT_EQ(port_number_of(*sub->inports[1]), 7);
  auto pasted = drop(*sub, "inport");
  EXPECT_EQ(port_number_of(*pasted), 2);
  EXPECT_EQ(sub->properties->n_in, 3u);
  EXPECT_EQ(sub->inports[0].get(), pasted.get());
}

// fit_port_counts run on the root resets the nested subsystem's counts to its three port blocks,
// whatever was stored, while the root stays at 0.
TEST_F(SubsystemModel, FitPortCountsFollowsThePortBlocks) {
  s->properties->n_in = 5;
  s->properties->n_out = 0;
  root->fit_port_counts();
  EXPECT_EQ(s->properties->n_in, 3u);
  EXPECT_EQ(s->properties->n_out, 3u);
  EXPECT_EQ(root->properties->n_in, 0u);
}

TEST_F(SubsystemModel, TheRootKeepsNoPortLists) {
  drop(*root, "inport");
  EXPECT_TRUE(root->inports.empty());
}

// Id 0 finds the root and an unused id gives nullptr. for_each visits in pre-order: root, a, s,
// then s's children, and b last.
TEST_F(SubsystemModel, FindBlockByIdWalksTheTree) {
  EXPECT_EQ(tb3::find_block_by_id(0), root.get());
  EXPECT_EQ(tb3::find_block_by_id(s->properties->id), s);
  EXPECT_EQ(tb3::find_block_by_id(s->inports[2]->properties->id), s->inports[2].get());
  EXPECT_EQ(tb3::find_block_by_id(b->properties->id), b.get());
  EXPECT_EQ(tb3::find_block_by_id(12345), nullptr);
  std::vector<tb3::ViewBlock*> seen;
  root->for_each([&](tb3::ViewBlock* v) { seen.push_back(v); });
  ASSERT_EQ(seen.size(), 4u + s->children.size());
  EXPECT_EQ(seen[0], root.get());
  EXPECT_EQ(seen[2], s);
  EXPECT_EQ(seen[3], s->children[0].get());
  EXPECT_EQ(seen.back(), b.get());
}

// Names count up per type, and deleting add0 at index 0 frees that name, so the next add gets add0
// again; a type first dropped inside s starts at 0.
TEST_F(SubsystemModel, UniqueNamesCountUpAndReuseAFreedName) {
  auto first = drop(*root, "add");
  auto second = drop(*root, "add");
  EXPECT_EQ(a->properties->name, "add0");
  EXPECT_EQ(first->properties->name, "add1");
  EXPECT_EQ(second->properties->name, "add2");
  root->delete_block(0);
  EXPECT_EQ(drop(*root, "add")->properties->name, "add0");
  EXPECT_EQ(drop(*s, "multiply")->properties->name, "multiply0");
}

// Deleting a must clear every pointer to it: the pending link and its path, the dragged and
// hovered blocks, and its five links into S, while S's three links to b stay.
TEST_F(SubsystemModel, DeletingABlockForgetsItEverywhere) {
  root->links.pending = {a.get(), nullptr, 0, -1, {{1, 1}, {2, 2}}};
  tb3::dragged_block = a.get();
  tb3::hovered_block = a.get();
  root->delete_block(0);
  EXPECT_EQ(root->links.pending.source, nullptr);
  EXPECT_TRUE(root->links.pending.path.empty());
  EXPECT_EQ(tb3::dragged_block, nullptr);
  EXPECT_EQ(tb3::hovered_block, nullptr);
  EXPECT_EQ(input_ports().size(), 0u);
  EXPECT_EQ(output_ports().size(), 3u);
  // An index past the end is ignored, so only s and b remain.
  root->delete_block(99);
  EXPECT_EQ(root->children.size(), 2u);
}

TEST_F(SubsystemModel, DoubleClickAsksToEnterTheSubsystem) {
  EXPECT_THROW(s->on_double_click(), tb3::navigation_exception_t);
}

// The local copies of a and root are released first, so the old tree's last owner is the global
// root, and setup_as_main replacing it frees a.
TEST_F(SubsystemModel, SetupAsMainReleasesTheOldTree) {
  std::weak_ptr<tb3::ViewBlock> old_a = a;
  a.reset();
  root.reset();
  tb3::setup_as_main();
  EXPECT_TRUE(old_a.expired());
  EXPECT_EQ(tb3::root_subsystem->properties->name, "mainsys");
  EXPECT_EQ(tb3::root_subsystem->properties->id, 0u);
  EXPECT_TRUE(tb3::root_subsystem->children.empty());
}

struct refsys_case_t {
  const char* name;
  std::string path;
};

void PrintTo(const refsys_case_t& c, std::ostream* os) { *os << c.name; }

class RefSysReload : public ::testing::TestWithParam<refsys_case_t> {};

// Whatever the path (empty, missing, a 5000-character name or a folder), reloading must not throw
// and must leave no children, no ports and no enable port.
TEST_P(RefSysReload, LeavesTheBlockEmptyAndReadOnly) {
  tb3::ViewBlockRefSys ref;
  EXPECT_EQ(ref.type(), "refsys");
  EXPECT_EQ(ref.label, "REF");
  EXPECT_EQ(ref.read_only, 1);
  ref.insert_block(tb3::make_view_block("inport"), false);
  ref.insert_block(tb3::make_view_block("enable"), false);
  ref.properties->properties["path"].value = GetParam().path;
  EXPECT_NO_THROW(ref.update_from_properties());
  EXPECT_TRUE(ref.children.empty());
  EXPECT_TRUE(ref.inports.empty());
  EXPECT_EQ(ref.properties->n_in, 0u);
  EXPECT_FALSE(ref.has_enable_port);
}

INSTANTIATE_TEST_SUITE_P(Subsystem, RefSysReload,
                         ::testing::Values(refsys_case_t{"Empty", ""}, refsys_case_t{"Missing", "/no/such/model.txt"},
                                           refsys_case_t{"NameTooLong", "/tmp/" + std::string(5000, 'x')},
                                           refsys_case_t{"Folder", "/"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
