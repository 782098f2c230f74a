// A chain of 12,000 enabled subsystems, each inside the one before (about the
// size of a 4 MB model file), checked, built and run for 9 steps through the
// block library. The nesting is walked once per block, so the figure grows
// with the model's size, not with its size times its depth.
#include <memory>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "blocks/blocks.h"
#include "blocks/exec_model.h"

namespace {

constexpr int k_depth = 12000;

struct chain_t {
  std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
  std::shared_ptr<trenka::PropertiesModel> props = std::make_shared<trenka::PropertiesModel>();
  std::uint64_t next = 1;
  std::uint64_t sink = 0;

  std::uint64_t add(const char* type, std::uint64_t parent, const char* expression = nullptr) {
    auto p = std::make_shared<trenka::PropertiesBlock>();
    p->id = next++;
    p->parent = parent;
    if (expression != nullptr) p->properties["expression"].value = var_t(expression);
    if (std::string(type) == "to_workspace") p->n_in = 1;
    meta->insert_block(trenka::factory::create(type, p));
    return p->id;
  }
};

chain_t make_chain() {
  chain_t c;
  c.meta->set_properties(c.props);
  c.props->set("tf", var_t(8.0));
  c.meta->insert_block(trenka::factory::create("subsys"));
  std::uint64_t parent = 0;
  std::uint64_t feed = c.add("constant", 0, "1");
  for (int k = 0; k < k_depth; ++k) {
    const std::uint64_t s = c.add("subsys", parent);
    c.props->insert_link(feed, s, 0, -1, "");
    c.add("enable", s);
    feed = c.add("constant", s, "1");
    parent = s;
  }
  const std::uint64_t time = c.add("time", parent);
  c.sink = c.add("to_workspace", parent);
  c.props->insert_link(time, c.sink, 0, 0, "");
  return c;
}

bool run_chain() {
  chain_t c = make_chain();
  if (c.meta->tier_count() != static_cast<std::uint64_t>(k_depth) + 1) return false;
  auto exec = trenka::create_empty_exec_model();
  exec->set_properties(c.props);
  if (c.meta->build(exec.get()) != 0 || exec->run() != 0) return false;
  const auto* series = dynamic_cast<trenka::ExecModel&>(*exec).series(c.sink);
  return series != nullptr && series->v.size() == 9 && series->v.back() == 8.0;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"blocks_nested_enabled.12000", 3, [](const std::string&) { return run_chain(); }},
                            });
}
