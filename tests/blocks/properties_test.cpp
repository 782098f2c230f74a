/*
 * Tests the JSON export and import of a block's properties and of a model's parameters and links.
 * Each value kind is written with export_json, dumped to text, parsed back and compared with
 * same_value, so both the kind and the value must survive the text form. Further tests check the
 * exact shape of a written property, that import merges into an existing property table and keeps
 * its units, and that every bad input throws a runtime_error naming the failing member while
 * leaving the object unchanged. The model tests check how links are appended on import and how
 * they are marked shown or in_reference.
 */
#include "blocks/properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/blocks/blocks_test_support.h"

namespace {

using blocks_test::same_value;
using nlohmann::json;
using trenka::PropertiesBlock;
using trenka::PropertiesModel;

// Builds a k_none value explicitly instead of relying on what a default var_t holds.
var_t no_value() {
  var_t v;
  v.kind = var_t::k_none;
  return v;
}

// A text-kind value whose pointer is null, so the round trip must cope with text that is absent as
// well as text that is empty.
var_t missing_text() {
  var_t v;
  v.kind = var_t::k_text;
  v.value.text = nullptr;
  return v;
}

// One value round-trip case; the label becomes the generated test's name and is what failures
// print.
struct ValueCase {
  std::string label;
  var_t value;
};

// Lets gtest print a case by its label instead of dumping the bytes of the var_t.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.label; }

// Covers each integer width and signedness at its extremes, floats and doubles with denormal, NaN,
// infinite and negative-zero values, and texts that are empty, escaped or null; the port_ entries
// add ordinary small values in several integer widths.
std::vector<ValueCase> value_cases() {
  using lim_i64 = std::numeric_limits<long long>;
  return {
      {"none", no_value()},
      {"bool_true", var_t(true)},
      {"bool_false", var_t(false)},
      {"int8_min", var_t(static_cast<signed char>(-128))},
      {"int8_max", var_t(static_cast<signed char>(127))},
      {"uint8_max", var_t(static_cast<unsigned char>(255))},
      {"int16_min", var_t(static_cast<short>(-32768))},
      {"port_renumbered", var_t(static_cast<short>(3))},
      {"uint16_max", var_t(static_cast<unsigned short>(65535))},
      {"port_default", var_t(2047)},
      {"int32_min", var_t(std::numeric_limits<int>::min())},
      {"port_module", var_t(2047u)},
      {"uint32_max", var_t(std::numeric_limits<unsigned>::max())},
      {"int64_min", var_t(lim_i64::min())},
      {"int64_max", var_t(lim_i64::max())},
      {"port_inserted", var_t(7ull)},
      {"uint64_max", var_t(std::numeric_limits<unsigned long long>::max())},
      {"float_third", var_t(1.0f / 3.0f)},
      {"float_tiny", var_t(std::numeric_limits<float>::denorm_min())},
      {"float_nan", var_t(std::numeric_limits<float>::quiet_NaN())},
      {"double_third", var_t(1.0 / 3.0)},
      {"double_max", var_t(std::numeric_limits<double>::max())},
      {"double_minus_inf", var_t(-std::numeric_limits<double>::infinity())},
      {"double_inf", var_t(std::numeric_limits<double>::infinity())},
      {"double_negative_zero", var_t(-0.0)},
      {"text", var_t("[[0.0, 1.0, 2.0],[0.0, 1.0, 2.0]]")},
      {"text_empty", var_t("")},
      {"text_utf8", var_t("\xce\x94 \"quoted\" \\ nan")},
      {"text_missing", missing_text()},
  };
}

// Fixture for the value cases; it adds nothing to TestWithParam.
class ValueRoundTrip : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueRoundTrip, BlockPropertyComesBackWithItsKind) {
  PropertiesBlock before;
  // operator[] default-creates the property and only its value is set, so its unit stays at its
  // default.
  before.properties["v"].value = GetParam().value;
  json text;
  before.export_json(text);
  // The written kind must equal the source's kind enum, since a bare JSON number such as 127 could
  // not tell which integer width it came from.
  EXPECT_EQ(text["properties"]["v"]["kind"], GetParam().value.kind);
  // Through the text form, as model files and the clipboard carry it.
  const json parsed = json::parse(text.dump(2));
  // A fresh block, so anything import_json restores can only come from the parsed text.
  PropertiesBlock after;
  after.import_json(parsed);
  // count rather than operator[], so a missing entry fails here instead of being silently created.
  ASSERT_EQ(after.properties.count("v"), 1u);
  // same_value is used because the cases include NaN, which never compares equal with ==, and
  // negative zero, which == cannot tell from zero; the dump is streamed so a failure shows the
  // written JSON.
  EXPECT_TRUE(same_value(after.properties["v"].value, GetParam().value)) << text.dump();
}

TEST_P(ValueRoundTrip, ModelParameterComesBackWithItsKind) {
  PropertiesModel before;
  before.set("p", GetParam().value);
  json text;
  before.export_json(text);
  PropertiesModel after;
  // dump() without indentation, unlike the block test's dump(2), so both text layouts get parsed;
  // false leaves any link's in_reference as written, and there are no links here anyway.
  after.import_json(json::parse(text.dump()), false);
  EXPECT_TRUE(same_value(after.get("p"), GetParam().value)) << text.dump();
}

// Each case's label names the generated test, so labels must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ValueRoundTrip, ::testing::ValuesIn(value_cases()),
                         [](const auto& info) { return info.param.label; });

TEST(PropertiesBlockJson, IntegerKindIsWrittenWithItsKind) {
  PropertiesBlock block;
  block.properties["portNumber"].value = var_t(2047u);
  json text;
  block.export_json(text);
  // The whole member is compared, so a property is written with exactly kind and value and no
  // unit; 8 is the kind an unsigned int value exports as.
  EXPECT_EQ(text["properties"]["portNumber"], json::parse(R"({"kind": 8, "value": 2047})"));
}

// Sets every field to a non-default value, checks the export leaves out the reference mark, then
// imports into a fresh block and compares all fields.
TEST(PropertiesBlockJson, EveryFieldComesBackButTheReferenceMark) {
  PropertiesBlock before;
  before.name = "sine_1";
  // Above the signed 64-bit range, so the id only survives if it is written as an unsigned JSON
  // number, as checked just after export.
  before.id = 18446744073709551557ull;
  before.parent = 9;
  before.x = 12.5f;
  before.y = -3.25f;
  before.w = 70.0f;
  before.h = 34.0f;
  before.style = 0xdeadbeef;
  before.r = 0.1f;
  before.g = 0.2f;
  before.b = 0.3f;
  before.a = 1.0f;
  before.reference = 1;
  before.n_in = 3;
  before.n_out = 1;
  before.properties["frequency"] = {" [hz]", var_t("10.0")};
  json text;
  before.export_json(text);
  EXPECT_TRUE(text["id"].is_number_unsigned());
  EXPECT_TRUE(text["parent"].is_number_unsigned());
  // The search runs over the whole dump, so no member name or text at any depth may contain the
  // word reference.
  EXPECT_EQ(text.dump().find("reference"), std::string::npos);

  PropertiesBlock after;
  // The unit is not carried in the JSON, so the receiving block is given it beforehand; without
  // this the full comparison would see a differing unit.
  after.properties["frequency"].unit = " [hz]";
  after.import_json(json::parse(text.dump()));
  // Import leaves reference at 0, so before is reset to match before the full comparison.
  EXPECT_EQ(after.reference, 0);
  before.reference = 0;
  blocks_test::expect_same_block(before, after);
}

// Import overwrites the values of properties it names, leaves the others alone, and adds unknown
// names with an empty unit.
TEST(PropertiesBlockJson, ImportMergesIntoTheKindTable) {
  // static so one pointer outlives the block; the unit checks compare pointers with EXPECT_EQ, so
  // the imported property must keep this exact pointer.
  static const char* const sec = " [sec]";
  PropertiesBlock block;
  block.properties["timeOn"] = {sec, var_t("2.0")};
  block.properties["timeOff"] = {sec, var_t("1.0")};
  block.import_json(json::parse(R"({"properties": {"timeOn": {"kind": 14, "value": "5"},
                                                   "extra": {"kind": 12, "value": 1.5}}})"));
  EXPECT_EQ(block.properties["timeOn"].unit, sec);
  // Kind 14 carries text, and the value is stored as the string "5", not converted to a number.
  EXPECT_STREQ(block.properties["timeOn"].value.value.text, "5");
  EXPECT_EQ(block.properties["timeOff"].unit, sec);
  EXPECT_STREQ(block.properties["timeOff"].value.value.text, "1.0");
  // STREQ fails on a null pointer, so this also shows the new property's unit is a non-null empty
  // string.
  EXPECT_STREQ(block.properties["extra"].unit, "");
  // Kind 12 in the input becomes a k_double value.
  EXPECT_EQ(block.properties["extra"].value.kind, var_t::k_double);
}

// A malformed input and the text its exception message must contain; shared by the block and model
// bad-input suites.
struct BadBlock {
  std::string label;
  std::string text;
  std::string named;  // what the message must name
};

void PrintTo(const BadBlock& c, std::ostream* os) { *os << c.label; }

class PropertiesBlockBadInput : public ::testing::TestWithParam<BadBlock> {};

// Seeds name, id and one property and checks all three after the throw, so import must check all
// its input before writing any of it.
TEST_P(PropertiesBlockBadInput, ThrowsNamingTheMemberAndChangesNothing) {
  PropertiesBlock block;
  block.name = "kept";
  block.id = 5;
  block.properties["k"].value = var_t("v");
  try {
    block.import_json(json::parse(GetParam().text));
    // Reached only if import returned normally.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().named), std::string::npos) << e.what();
  }
  EXPECT_EQ(block.name, "kept");
  EXPECT_EQ(block.id, 5u);
  EXPECT_STREQ(block.properties["k"].value.value.text, "v");
}

// late_error sets a new name before a bad property, so a partial write would show in the name
// check; the dotted paths such as properties.p show how nested members are named in messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertiesBlockBadInput,
    ::testing::Values(
        BadBlock{"not_object", "[1]", "block"},
        BadBlock{"negative_id", R"({"name": "x", "id": -1})", "id"},
        BadBlock{"text_parent", R"({"parent": "0"})", "parent"},
        BadBlock{"short_color", R"({"color": [1, 2, 3]})", "color"},
        BadBlock{"int8_overflow", R"({"properties": {"p": {"kind": 3, "value": 128}}})",
                 "properties.p"},
        BadBlock{"uint_negative", R"({"properties": {"p": {"kind": 8, "value": -1}}})",
                 "properties.p"},
        BadBlock{"unknown_kind", R"({"properties": {"p": {"kind": 13, "value": 1}}})", "kind"},
        BadBlock{"no_kind", R"({"properties": {"p": "1.0"}})", "properties.p"},
        BadBlock{"text_as_number", R"({"properties": {"p": {"kind": 14, "value": 1}}})",
                 "properties.p"},
        BadBlock{"late_error",
                 R"({"name": "changed", "properties": {"k": {"kind": 1, "value": 2}}})",
                 "properties.k"}),
    [](const auto& info) { return info.param.label; });

// A new model already holds ti, tf and ts as doubles 0, 10 and 1, and get on an unknown name
// returns a k_none value instead of throwing.
TEST(PropertiesModel, DefaultTimes) {
  PropertiesModel model;
  EXPECT_EQ(model.get("ti").kind, var_t::k_double);
  EXPECT_EQ(static_cast<double>(model.get("ti")), 0.0);
  EXPECT_EQ(static_cast<double>(model.get("tf")), 10.0);
  EXPECT_EQ(static_cast<double>(model.get("ts")), 1.0);
  EXPECT_EQ(model.get("nothing").kind, var_t::k_none);
}

TEST(PropertiesModel, LinksAndTimesRoundTrip) {
  PropertiesModel before;
  before.set("ti", var_t(0.5));
  before.set("tf", var_t(2.0));
  before.set("ts", var_t(0.01));
  // Going by the fields compared below, the arguments are from_id, to_id, from_port, to_port,
  // name, points and in_reference; the second link checks that a to_port of -1 and empty points
  // survive.
  before.insert_link(11, 22, 0, 1, "a_b", {{1, 2}, {-3, 40}}, false);
  before.insert_link(22, 33, 0, -1, "b_c", {}, true);
  json text;
  before.export_json(text);
  // Link ids must be written as unsigned numbers, like the block ids.
  EXPECT_TRUE(text["links"][0]["srcId"].is_number_unsigned());
  EXPECT_TRUE(text["links"][0]["dstId"].is_number_unsigned());

  PropertiesModel after;
  after.import_json(json::parse(text.dump()), false);
  EXPECT_EQ(static_cast<double>(after.get("ti")), 0.5);
  EXPECT_EQ(static_cast<double>(after.get("tf")), 2.0);
  EXPECT_EQ(static_cast<double>(after.get("ts")), 0.01);
  ASSERT_EQ(after.links.size(), 2u);
  // Every field matches, except that links made by insert_link are shown and imported ones are
  // not.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& a = before.links[i];
    const auto& b = after.links[i];
    EXPECT_EQ(a.from_id, b.from_id);
    EXPECT_EQ(a.to_id, b.to_id);
    EXPECT_EQ(a.from_port, b.from_port);
    EXPECT_EQ(a.to_port, b.to_port);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.in_reference, b.in_reference);
    EXPECT_TRUE(a.shown);
    EXPECT_FALSE(b.shown);
  }
}

TEST(PropertiesModel, ImportedLinksAreAppendedNotShown) {
  // A model rebuilt from the views, then given its own links again (a paste
  // or a referenced model): the old entries stay shown, only the new ones wait
  // for a view.
  PropertiesModel model;
  model.insert_link(1, 2, 0, 0, "a_b", {{0, 0}, {10, 0}}, false);
  model.insert_link(2, 3, 0, 1, "b_c", {{10, 0}, {20, 5}}, false);
  json text;
  model.export_json(text);
  // Importing with true appends copies after the existing links and marks them in_reference,
  // leaving the first two as they were.
  model.import_json(text, true);
  ASSERT_EQ(model.links.size(), 4u);
  std::size_t shown = 0;
  for (const auto& link : model.links) shown += link.shown ? 1 : 0;
  EXPECT_EQ(shown, 2u);
  EXPECT_TRUE(model.links[0].shown && model.links[1].shown);
  EXPECT_FALSE(model.links[2].shown || model.links[3].shown);
  EXPECT_FALSE(model.links[0].in_reference);
  EXPECT_TRUE(model.links[2].in_reference && model.links[3].in_reference);
  // The appended copies keep the order and field values of the exported links.
  EXPECT_EQ(model.links[2].from_id, 1u);
  EXPECT_EQ(model.links[3].to_port, 1);
}

// Without a model member the times keep their current values, and a link given only srcId and
// dstId gets port 0 and no points.
TEST(PropertiesModel, ImportWithoutModelKeepsTheTimes) {
  PropertiesModel model;
  model.set("ti", var_t(3.0));
  model.set("ts", var_t(0.5));
  model.import_json(json::parse(R"({"blocks": [], "links": [{"srcId": 1, "dstId": 2}]})"), false);
  EXPECT_EQ(static_cast<double>(model.get("ti")), 3.0);
  EXPECT_EQ(static_cast<double>(model.get("tf")), 10.0);
  EXPECT_EQ(static_cast<double>(model.get("ts")), 0.5);
  ASSERT_EQ(model.links.size(), 1u);
  EXPECT_EQ(model.links[0].from_port, 0);
  EXPECT_TRUE(model.links[0].points.empty());
}

// export_json writes into the object it is given, so members it does not write, such as blocks,
// stay in place.
TEST(PropertiesModel, ExportKeepsOtherMembers) {
  PropertiesModel model;
  json text = {{"blocks", json::array({1, 2})}};
  model.export_json(text);
  EXPECT_EQ(text["blocks"].size(), 2u);
  EXPECT_TRUE(text.contains("model"));
  EXPECT_TRUE(text["links"].is_array());
}

class PropertiesModelBadInput : public ::testing::TestWithParam<BadBlock> {};

// After any failed import the model still has its one link and the default tf, so neither links
// nor times may be applied before all input is checked.
TEST_P(PropertiesModelBadInput, ThrowsAndChangesNothing) {
  PropertiesModel model;
  model.insert_link(1, 2, 0, 0, "kept", {}, false);
  try {
    model.import_json(json::parse(GetParam().text), false);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().named), std::string::npos) << e.what();
  }
  ASSERT_EQ(model.links.size(), 1u);
  EXPECT_EQ(static_cast<double>(model.get("tf")), 10.0);
}

// second_link_bad pairs a valid tf and a good first link with a bad second one, so a partial apply
// would show as a changed tf or an extra link; the message must index the failing link.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertiesModelBadInput,
    ::testing::Values(
        BadBlock{"no_dst", R"({"links": [{"srcId": 1}]})", "dstId"},
        BadBlock{"port_too_big", R"({"links": [{"srcId": 1, "dstId": 2, "dstPort": 40000}]})",
                 "dstPort"},
        BadBlock{"bad_point", R"({"links": [{"srcId": 1, "dstId": 2, "points": [[1]]}]})",
                 "points[0]"},
        BadBlock{"links_object", R"({"links": {}})", "links"},
        BadBlock{"second_link_bad", R"({"model": {"tf": {"kind": 12, "value": 4}},
                   "links": [{"srcId": 1, "dstId": 2}, {"srcId": "x", "dstId": 2}]})",
                 "links[1].srcId"},
        BadBlock{"bad_time", R"({"model": {"tf": {"kind": 12, "value": "soon"}}})", "model.tf"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
