// Walks of the view tree that follow nesting, on a tree a million
// subsystems deep, each on a thread whose stack (256 KiB) holds a few
// thousand levels of recursion at most: every walk gives what the tree holds,
// and the tree goes without a fault.
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "tests/ui/modelbuilder/model_file_fixture.h"
#include "ui/modelbuilder/block_index.h"
#include "ui/modelbuilder/model_json.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_model.h"

namespace {

namespace tb3 = selkar::tb3;

constexpr std::uint64_t depth = 1000000;
constexpr std::size_t small_stack = 256 * 1024;
// Ids of the chain: level k (1-based) is the subsystem with id first_id + k - 1.
constexpr std::uint64_t first_id = 1000;

// Runs `body` on a thread of its own with a stack of `small_stack` bytes.
void on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, small_stack), 0);
  pthread_t thread;
  std::function<void()> job = body;
  const auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// What a walk found, for the test to check against the tree it was given.
struct walked_t {
  std::uint64_t views = 0;          // views seen
  std::uint64_t last_id = 0;        // id of the last view seen, or the one found
  std::uint64_t deepest_n_in = 0;   // n_in of the deepest subsystem afterwards
  bool tree_gone = false;           // the root's last owner released it
};

struct walk_case_t {
  const char* name;
  std::function<walked_t(tb3::ViewBlockSubSys& deepest)> walk;
  walked_t expected;
};

void PrintTo(const walk_case_t& c, std::ostream* os) { *os << c.name; }

class DeepTree : public ombrix::test::ModelFileFixture, public ::testing::WithParamInterface<walk_case_t> {
 protected:
  // The root, then `depth` subsystems each holding the next; the deepest
  // holds an inport block (its count says 0 until fitted).
  tb3::ViewBlockSubSys& build() {
    tb3::ViewBlockSubSys* holder = &root();
    for (std::uint64_t level = 1; level <= depth; ++level) {
      auto s = std::make_shared<tb3::ViewBlockSubSys>();
      s->properties->id = first_id + level - 1;
      s->properties->parent = holder->properties->id;
      tb3::ViewBlockSubSys* next = s.get();
      holder->children.push_back(std::move(s));
      holder = next;
    }
    auto port = tb3::make_view_block("inport");
    port->properties->id = 7;
    port->properties->parent = holder->properties->id;
    port->properties->properties["portNumber"].value = var_t(static_cast<short>(0));
    holder->children.push_back(std::move(port));
    return *holder;
  }
};

TEST_P(DeepTree, WalksWithoutGrowingTheStack) {
  const walk_case_t& c = GetParam();
  tb3::ViewBlockSubSys& deepest = build();
  walked_t found;
  on_small_stack([&] { found = c.walk(deepest); });
  EXPECT_EQ(found.views, c.expected.views);
  EXPECT_EQ(found.last_id, c.expected.last_id);
  EXPECT_EQ(found.deepest_n_in, c.expected.deepest_n_in);
  EXPECT_EQ(found.tree_gone, c.expected.tree_gone);
}

constexpr std::uint64_t all_views = depth + 2;  // the root, the chain, the port

INSTANTIATE_TEST_SUITE_P(
    Walks, DeepTree,
    ::testing::Values(
        walk_case_t{"ForEach",
                    [](tb3::ViewBlockSubSys&) {
                      walked_t w;
                      tb3::root_subsystem->for_each([&w](tb3::ViewBlock* v) {
                        ++w.views;
                        w.last_id = v->properties->id;
                      });
                      return w;
                    },
                    {all_views, 7, 0, false}},
        walk_case_t{"FindBlockWithoutIndex",
                    [](tb3::ViewBlockSubSys&) {
                      walked_t w;
                      tb3::ViewBlock* found = tb3::find_block_by_id(7);
                      w.last_id = found != nullptr ? found->properties->id : 0;
                      w.views = tb3::root_subsystem->find_block(123456789) == nullptr ? 1 : 0;
                      return w;
                    },
                    {1, 7, 0, false}},
        walk_case_t{"IndexMadeAndAsked",
                    [](tb3::ViewBlockSubSys&) {
                      walked_t w;
                      const tb3::BlockIndex::scope_t index;
                      tb3::ViewBlock* found = tb3::find_block_by_id(first_id + depth - 1);
                      w.last_id = found != nullptr ? found->properties->id : 0;
                      w.views = 1;
                      return w;
                    },
                    {1, first_id + depth - 1, 0, false}},
        walk_case_t{"FitPortCounts",
                    [](tb3::ViewBlockSubSys& deepest) {
                      walked_t w;
                      tb3::root_subsystem->fit_port_counts();
                      w.deepest_n_in = deepest.properties->n_in;
                      return w;
                    },
                    {0, 0, 1, false}},
        walk_case_t{"RefreshEveryView",
                    [](tb3::ViewBlockSubSys& deepest) {
                      walked_t w;
                      tb3::time_texts_t texts;
                      tb3::ViewModel::update_frontend_from_properties(texts);
                      // The port's label follows its number once refreshed.
                      w.views = deepest.children.front()->label.empty() ? 0 : 1;
                      return w;
                    },
                    {1, 0, 0, false}},
        walk_case_t{"SaveBlocks",
                    [](tb3::ViewBlockSubSys&) {
                      walked_t w;
                      nlohmann::json doc = nlohmann::json::object();
                      tb3::json::append_blocks(*tb3::root_subsystem, doc, false);
                      w.views = doc["blocks"].size();
                      w.last_id = doc["blocks"].back().begin().value().at("id").get<std::uint64_t>();
                      return w;
                    },
                    {depth + 1, 7, 0, false}},
        walk_case_t{"Destroy",
                    [](tb3::ViewBlockSubSys&) {
                      walked_t w;
                      const std::weak_ptr<tb3::ViewBlockSubSys> root = tb3::root_subsystem;
                      tb3::model_builder.ground.navigation.clear();
                      tb3::root_subsystem.reset();
                      w.tree_gone = root.expired();
                      return w;
                    },
                    {0, 0, 0, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
