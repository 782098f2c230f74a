#pragma once
// Small models for the block library's tests, built the way the module does:
// properties, the factory, insert_block and insert_link.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/exec_model.h"
#include "blocks/result_text.h"

namespace blocks_test {

struct ModelBuilder {
  ModelBuilder() {
    meta->set_properties(props);
    meta->insert_block(trenka::factory::create("subsys"));
  }

  // Adds a block; `n_in` 0 leaves the kind's own count.
  ModelBuilder& add(const char* type, std::uint64_t id, std::uint64_t parent = 0,
                    const std::vector<std::pair<const char*, var_t>>& properties = {},
                    std::uint64_t n_in = 0) {
    auto p = std::make_shared<trenka::PropertiesBlock>();
    p->id = id;
    p->parent = parent;
    p->n_in = n_in;
    for (const auto& [key, value] : properties) p->properties[key].value = value;
    auto block = trenka::factory::create(type, p);
    EXPECT_TRUE(block) << type;
    EXPECT_EQ(meta->insert_block(std::move(block)), 0) << id;
    return *this;
  }

  ModelBuilder& link(std::uint64_t from, std::uint64_t to, std::int16_t from_port = 0,
                     std::int16_t to_port = 0) {
    props->insert_link(from, to, from_port, to_port, "");
    return *this;
  }

  ModelBuilder& times(double ti, double tf, double ts) {
    props->set("ti", var_t(ti));
    props->set("tf", var_t(tf));
    props->set("ts", var_t(ts));
    return *this;
  }

  // A from_workspace block playing `y` at x = `x`, as the module hands a
  // series over.
  ModelBuilder& add_series(std::uint64_t id, const std::vector<double>& x,
                           const std::vector<double>& y, std::uint64_t parent = 0) {
    auto p = std::make_shared<trenka::PropertiesBlock>();
    p->id = id;
    p->parent = parent;
    auto block = trenka::factory::create("from_workspace", p);
    EXPECT_TRUE(block->set_series(vector_of(x), vector_of(y)));
    EXPECT_EQ(meta->insert_block(std::move(block)), 0);
    return *this;
  }

  // A lut1d (no `bp2`) or lut2d block with its table handed over, as the
  // module's create hands one over.
  ModelBuilder& add_table(std::uint64_t id, std::vector<double> bp1, std::vector<double> bp2,
                          std::vector<double> out) {
    auto p = std::make_shared<trenka::PropertiesBlock>();
    p->id = id;
    const bool two = !bp2.empty();
    auto block = trenka::factory::create(two ? "lut2d" : "lut1d", p);
    EXPECT_TRUE(two ? block->set_table2d(std::move(bp1), std::move(bp2), std::move(out))
                    : block->set_table1d(std::move(bp1), std::move(out)));
    EXPECT_EQ(meta->insert_block(std::move(block)), 0);
    return *this;
  }

  // Builds and runs the model; what to_workspace `id` recorded.
  std::vector<double> run(std::uint64_t id) {
    auto exec = trenka::create_empty_exec_model();
    exec->set_properties(props);
    const result_t built = meta->build_exec(exec.get());
    EXPECT_EQ(built, 0) << trenka::result::text(built);
    EXPECT_EQ(exec->run(), 0);
    const auto* series = dynamic_cast<trenka::ExecModel&>(*exec).series(id);
    if (series == nullptr) {
      ADD_FAILURE() << "no series for " << id;
      return {};
    }
    return series->values();
  }

  static trenka::shared_vector<double> vector_of(const std::vector<double>& values) {
    trenka::shared_vector<double> out;
    out.assign(values.size(), values.data());
    return out;
  }

  std::shared_ptr<trenka::PropertiesModel> props = std::make_shared<trenka::PropertiesModel>();
  std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
};

}  // namespace blocks_test
