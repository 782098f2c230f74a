#pragma once
// Small models for the block library's tests, built the way the module does:
// properties, the factory, insert_block and insert_link.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/blocks/blocks.h"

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

  std::shared_ptr<trenka::PropertiesModel> props = std::make_shared<trenka::PropertiesModel>();
  std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
};

}  // namespace blocks_test
