/*
 * Checks the meta model's block store and its shared properties: insertion order, lookup by id,
 * refused duplicate and null blocks, clear, and properties shared with an exec model. Also checks
 * the texts that result::text gives for a few codes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "blocks/blocks.h"
#include "blocks/result_text.h"

namespace {

using trenka::PropertiesBlock;

// Builds a block of the given type with its id and parent set.
std::unique_ptr<trenka::IMetaBlock> block(const char* type, std::uint64_t id,
                                          std::uint64_t parent = 0) {
  auto p = std::make_shared<PropertiesBlock>();
  p->id = id;
  p->parent = parent;
  return trenka::factory::create(type, p);
}

TEST(MetaModel, BlocksStayInInsertionOrderAndAreFoundById) {
  auto meta = trenka::create_empty_meta_model();
  EXPECT_EQ(meta->begin(), meta->end());
  // The ids are out of order, and one needs more than 32 bits. The blocks must still keep
  // insertion order and be found by id.
  const std::uint64_t ids[] = {0, 907, 12, 5000000000ull};
  for (auto id : ids) EXPECT_EQ(meta->insert_block(block(id == 0 ? "subsys" : "abs", id)), 0);
  ASSERT_EQ(meta->blocks_end() - meta->blocks_begin(), 4);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(meta->begin()[i]->id(), ids[i]);
    EXPECT_EQ(meta->find_block(ids[i]), meta->begin()[i].get());
  }
  EXPECT_EQ(meta->find_block(13), nullptr);
  // With only the root subsystem there is one tier and one zone.
  EXPECT_EQ(meta->tier_count(), 1u);
  EXPECT_EQ(meta->zone_count(), 1u);
}

TEST(MetaModel, RefusesAnIdAlreadyPresent) {
  auto meta = trenka::create_empty_meta_model();
  ASSERT_EQ(meta->insert_block(block("abs", 7)), 0);
  auto twin = block("sin", 7);
  // A duplicate id is refused with invalid_properties.
  EXPECT_EQ(meta->insert_block(std::move(twin)), trenka::result::invalid_properties);
  // A refused block is not taken from the caller, so twin still holds it.
  ASSERT_TRUE(twin);  // left with the caller
  EXPECT_EQ(meta->end() - meta->begin(), 1);
  EXPECT_EQ(meta->find_block(7)->type(), "abs");
  std::unique_ptr<trenka::IMetaBlock> none;
  // An empty pointer is refused as well.
  EXPECT_NE(meta->insert_block(std::move(none)), 0);
}

TEST(MetaModel, ClearEmptiesAndKeepsTheProperties) {
  auto meta = trenka::create_empty_meta_model();
  auto props = std::make_shared<trenka::PropertiesModel>();
  meta->set_properties(props);
  meta->insert_block(block("abs", 7));
  // Clear drops every block, so id 7 can be inserted again, but it keeps the properties pointer.
  meta->clear();
  EXPECT_EQ(meta->begin(), meta->end());
  EXPECT_EQ(meta->find_block(7), nullptr);
  EXPECT_EQ(meta->insert_block(block("abs", 7)), 0);
  EXPECT_EQ(meta->properties(), props);
}

// Meta and exec models share one PropertiesModel, so a write through either side is seen by the
// other.
TEST(MetaModel, PropertiesAreSharedWithTheModelObject) {
  auto meta = trenka::create_empty_meta_model();
  auto exec = trenka::create_empty_exec_model();
  auto props = std::make_shared<trenka::PropertiesModel>();
  exec->set_properties(props);
  meta->set_properties(props);
  meta->set_property("tf", var_t(25.0));
  EXPECT_EQ(static_cast<double>(props->get("tf")), 25.0);
  props->set("ts", var_t(0.125));
  EXPECT_EQ(static_cast<double>(meta->get_property("ts")), 0.125);
  // ti, which was never set, reads as 0.0, while an unknown key such as "width" reads as k_none.
  EXPECT_EQ(static_cast<double>(meta->get_property("ti")), 0.0);
  EXPECT_EQ(meta->get_property("width").kind, var_t::k_none);
}

TEST(ResultText, CodesHaveTheirTexts) {
  EXPECT_STREQ(trenka::result::text(1), "Algebraic loop detected");
  EXPECT_STREQ(trenka::result::text(7), "Invalid 'target' value: it's used by another block");
  EXPECT_STREQ(trenka::result::text(15), "Initial time must be less than final time");
  // Code 8 and the negative code -1 both fall back to "Unknown error".
  EXPECT_STREQ(trenka::result::text(8), "Unknown error");
  EXPECT_STREQ(trenka::result::text(-1), "Unknown error");
}

}  // namespace
