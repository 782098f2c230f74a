#pragma once
// Comparison helpers shared by the block library's tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "blocks/blocks.h"

namespace blocks_test {

// Same kind and same stored value (texts by content, a missing text only
// equal to a missing text).
inline bool same_value(const var_t& a, const var_t& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == var_t::k_text) {
    if (a.value.text == nullptr || b.value.text == nullptr) return a.value.text == b.value.text;
    return std::strcmp(a.value.text, b.value.text) == 0;
  }
  return a.value.raw == b.value.raw;
}

inline void expect_same_block(const trenka::PropertiesBlock& a, const trenka::PropertiesBlock& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.parent, b.parent);
  EXPECT_EQ(0, std::memcmp(&a.x, &b.x, 4 * sizeof(float) + sizeof(std::uint32_t)));
  EXPECT_EQ(0, std::memcmp(&a.r, &b.r, 4 * sizeof(float)));
  EXPECT_EQ(a.n_in, b.n_in);
  EXPECT_EQ(a.n_out, b.n_out);
  ASSERT_EQ(a.properties.size(), b.properties.size());
  for (const auto& [key, entry] : a.properties) {
    const auto found = b.properties.find(key);
    ASSERT_NE(found, b.properties.end()) << key;
    EXPECT_STREQ(entry.unit, found->second.unit) << key;
    EXPECT_TRUE(same_value(entry.value, found->second.value)) << key;
  }
}

}  // namespace blocks_test
