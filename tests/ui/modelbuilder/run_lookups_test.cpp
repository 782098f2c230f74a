// A run finds the views it shows values in through an index: the views its
// lookups look at grow in proportion to the model's blocks (counted, not
// timed), flat or nested, and every value still reaches its view.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/modelbuilder/model_file_fixture.h"
#include "tests/ui/modelbuilder/run_model.h"
#include "ui/modelbuilder/block_index.h"
#include "ui/modelbuilder/view_model.h"

namespace {

namespace tb3 = selkar::tb3;
using ombrix::test::drop;
using ombrix::test::drop_subsystem;
using ombrix::test::set_text;

// Views looked at per block of the model, at most: the index made once, one
// probe per value block, and what else a run asks by id.
constexpr double visits_per_block = 4.0;
constexpr int growth = 4;

struct shape_case_t {
  const char* name;
  // Builds a model of `n` units into the root; returns its displays.
  std::function<std::vector<std::shared_ptr<tb3::ViewBlock>>(tb3::ViewBlockSubSys& root, int n)> build;
  int n;
};

void PrintTo(const shape_case_t& c, std::ostream* os) { *os << c.name; }

void wire(tb3::ViewBlockSubSys& holder, tb3::ViewBlock* from, tb3::ViewBlock* to, std::int16_t to_port) {
  ombrix::test::connect(holder, from, 0, to, to_port);
}

// A constant of 2.5 feeding n displays.
std::vector<std::shared_ptr<tb3::ViewBlock>> flat(tb3::ViewBlockSubSys& root, int n) {
  auto c = drop(root, "constant");
  set_text(*c, "expression", "2.5");
  std::vector<std::shared_ptr<tb3::ViewBlock>> displays;
  for (int k = 0; k < n; ++k) {
    displays.push_back(drop(root, "display"));
    wire(root, c.get(), displays.back().get(), 0);
  }
  return displays;
}

// A constant of 2.5 into n subsystems nested one in the next, each showing
// its input on a display and handing it on.
std::vector<std::shared_ptr<tb3::ViewBlock>> nested(tb3::ViewBlockSubSys& root, int n) {
  auto c = drop(root, "constant");
  set_text(*c, "expression", "2.5");
  std::vector<std::shared_ptr<tb3::ViewBlock>> displays;
  tb3::ViewBlockSubSys* holder = &root;
  std::shared_ptr<tb3::ViewBlock> feed = c;
  for (int k = 0; k < n; ++k) {
    auto s = drop_subsystem(*holder);
    wire(*holder, feed.get(), s.get(), 0);
    auto in = drop(*s, "inport");
    displays.push_back(drop(*s, "display"));
    wire(*s, in.get(), displays.back().get(), 0);
    holder = s.get();
    feed = in;
  }
  return displays;
}

class RunLookups : public ombrix::test::ModelFileFixture, public ::testing::WithParamInterface<shape_case_t> {
 protected:
  // Views looked at by a run of a model of n units, and the blocks it holds.
  struct cost_t {
    std::uint64_t visits = 0;
    std::uint64_t blocks = 0;
  };
  cost_t run(int n) {
    tb3::setup_as_main();
    const auto displays = GetParam().build(root(), n);
    cost_t cost;
    root().for_each([&cost](tb3::ViewBlock*) { ++cost.blocks; });
    const std::uint64_t before = tb3::lookup_visits();
    EXPECT_EQ(tb3::ViewModel::run({"0", "2", "1"}), 0) << selkar::Status::text();
    cost.visits = tb3::lookup_visits() - before;
    for (const auto& d : displays) EXPECT_EQ(d->label, "2.5") << d->properties->name;
    return cost;
  }
};

TEST_P(RunLookups, GrowInProportionToTheBlocks) {
  const int n = GetParam().n;
  const cost_t small = run(n);
  const cost_t large = run(growth * n);
  EXPECT_LE(static_cast<double>(small.visits), visits_per_block * static_cast<double>(small.blocks));
  EXPECT_LE(static_cast<double>(large.visits), visits_per_block * static_cast<double>(large.blocks));
  // Four times the blocks, about four times the views looked at.
  EXPECT_LE(static_cast<double>(large.visits),
            1.1 * static_cast<double>(large.blocks) / static_cast<double>(small.blocks) *
                static_cast<double>(small.visits));
}

INSTANTIATE_TEST_SUITE_P(Shapes, RunLookups,
                         ::testing::Values(shape_case_t{"Flat", flat, 250}, shape_case_t{"Nested", nested, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
