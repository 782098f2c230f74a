/*
 * Tests how trenka::json::load reads a JSON model file into an empty meta model. Helpers build the
 * documents: blocks are one-key objects that map a type to its fields, links carry fixed bend
 * points, and a "model" object holds ti, tf and ts. Each test writes a document under the test
 * home, loads it and then checks the block count, the links and the time properties. A zero return
 * means success. The cases cover a plain load, a refused second load, an editor round trip,
 * unknown kinds, malformed files that must leave the model empty, and files referenced by refsys
 * blocks (including self references, cycles and chains deeper than the limit).
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "blocks/blocks.h"
#include "blocks/result_text.h"
#include "tests/blocks/blocks_test_support.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace result = trenka::result;

// One block element as the editor writes it: {type: properties}.
json block(const char* type, std::uint64_t id, std::uint64_t parent,
           json properties = json::object()) {
  // The name is the type followed by the id, so block("abs", 4, 2) is named "abs4". x is the
  // double 123.0 and y the integer 45, which lets later tests check that both numbers come through
  // loading and id renewal unchanged.
  return {{type,
           {{"id", id},
            {"parent", parent},
            {"name", std::string(type) + std::to_string(id)},
            {"x", 123.0},
            {"y", 45},
            {"properties", properties}}}};
}

// Wraps a string as a {kind, value} property object; the tests use it for constant expressions and
// refsys paths.
json text_property(const std::string& text) { return {{"kind", 14}, {"value", text}}; }

// Always leaves from source port 0. The two fixed bend points {1,2} and {11,12} are compared after
// loading in ReferencedModelGetsIdsOfItsOwnUnderEachBlock.
json link(std::uint64_t from, std::uint64_t to, int to_port = 0) {
  return {{"srcId", from},      {"dstId", to}, {"srcPort", 0},
          {"dstPort", to_port}, {"name", "l"}, {"points", {{1, 2}, {11, 12}}}};
}

// Each of ti, tf and ts becomes a numeric property object under the "model" key;
// LoadsBlocksLinksAndTimes reads them back as 0.5, 3.0 and 0.25.
json times(double ti, double tf, double ts) {
  return {{"ti", {{"kind", 12}, {"value", ti}}},
          {"tf", {{"kind", 12}, {"value", tf}}},
          {"ts", {{"kind", 12}, {"value", ts}}}};
}

// Small ids on purpose: an id renewed as text would also rewrite "123", "12"
// and "45".
json small_model() {
  // Constant 1, subsystem 2 and display 6 sit at the top level, and inport 3, abs 4 and outport 5
  // sit inside subsystem 2. The links form one chain, 1 -> 2 -> (3 -> 4 -> 5) -> 6.
  return {
      {"blocks",
       {block("constant", 1, 0, {{"expression", text_property("12")}}), block("subsys", 2, 0),
        block("inport", 3, 2, {{"portNumber", {{"kind", 7}, {"value", 0}}}}), block("abs", 4, 2),
        block("outport", 5, 2, {{"portNumber", {{"kind", 7}, {"value", 0}}}}),
        block("display", 6, 0)}},
      {"links", {link(1, 2), link(3, 4), link(4, 5), link(2, 6)}},
      {"model", times(0.5, 3.0, 0.25)}};
}

// Dumps the document with an indent of 2 and returns the path. Other files can then refer to it by
// its bare name, as the refsys tests do.
fs::path write_model(const std::string& name, const json& doc) {
  const fs::path path = ombrix::test::home() / name;
  ombrix::test::write_file(path, doc.dump(2));
  return path;
}

// Counts through the model's iterators, so the root counts as a block whenever the load created
// one.
std::size_t block_count(trenka::IMetaModel& meta) {
  return static_cast<std::size_t>(meta.end() - meta.begin());
}

// A root-form load adds a root with id 0 named "mainsys" in front of the six file blocks. It also
// converts x to float and keeps all four links.
TEST(ModelFile, LoadsBlocksLinksAndTimes) {
  auto meta = trenka::create_empty_meta_model();
  const fs::path path = write_model("model.txt", small_model());
  ASSERT_EQ(trenka::json::load(meta.get(), path.string()), 0);
  ASSERT_EQ(block_count(*meta), 7u);  // the root and six blocks
  EXPECT_EQ((*meta->begin())->id(), 0u);
  EXPECT_EQ((*meta->begin())->properties().name, "mainsys");
  const auto* abs = meta->find_block(4);
  ASSERT_NE(abs, nullptr);
  EXPECT_EQ(abs->type(), "abs");
  EXPECT_EQ(abs->properties().parent, 2u);
  EXPECT_EQ(abs->properties().x, 123.0f);
  EXPECT_EQ(meta->properties()->links.size(), 4u);
  EXPECT_EQ(static_cast<double>(meta->get_property("ti")), 0.5);
  EXPECT_EQ(static_cast<double>(meta->get_property("tf")), 3.0);
  EXPECT_EQ(static_cast<double>(meta->get_property("ts")), 0.25);
  EXPECT_EQ(meta->process(), 0);
  // Two tiers fit the top level plus subsystem 2; TiersAndZones counts 1 tier for a bare root and
  // 3 for two nested subsystems.
  EXPECT_EQ(meta->tier_count(), 2u);
}

// A meta model takes one successful load only. The repeat returns invalid_properties and leaves
// the 7 blocks and 4 links as they were.
TEST(ModelFile, SecondLoadIsRefusedAndChangesNothing) {
  auto meta = trenka::create_empty_meta_model();
  const fs::path path = write_model("model.txt", small_model());
  ASSERT_EQ(trenka::json::load(meta.get(), path.string()), 0);
  EXPECT_EQ(trenka::json::load(meta.get(), path.string()), result::invalid_properties);
  EXPECT_EQ(block_count(*meta), 7u);
  EXPECT_EQ(meta->properties()->links.size(), 4u);
}

TEST(ModelFile, EditorExportLoadsBackEqual) {
  // The editor's file: blocks written with PropertiesBlock::export_json, the
  // rest with PropertiesModel::export_json.
  trenka::PropertiesBlock a;
  a.id = 71;
  a.name = "gain";
  a.w = 70;
  a.h = 34;
  a.r = 0.25f;
  a.a = 1.0f;
  a.style = 3;
  // One text value and one number value, so that both kinds must survive export and reload.
  a.properties["coeffA"] = {"", var_t("2.0")};
  a.properties["coeffB"] = {"", var_t(0.5)};
  trenka::PropertiesModel model;
  model.set("tf", var_t(20.0));
  // A link from block 71 back to itself; only its points are compared after the reload.
  model.insert_link(71, 71, 0, 0, "gain_gain", {{0, 0}, {5, 5}}, false);
  json doc;
  model.export_json(doc);
  json properties;
  a.export_json(properties);
  // Puts the exported properties under the type key "poly1st", which is the same one-key shape
  // that block() produces.
  doc["blocks"] = json::array({{{"poly1st", properties}}});
  auto meta = trenka::create_empty_meta_model();
  ASSERT_EQ(trenka::json::load(meta.get(), write_model("editor.txt", doc).string()), 0);
  blocks_test::expect_same_block(meta->find_block(71)->properties(), a);
  ASSERT_EQ(meta->properties()->links.size(), 1u);
  EXPECT_EQ(meta->properties()->links[0].points, model.links[0].points);
  EXPECT_EQ(static_cast<double>(meta->get_property("tf")), 20.0);
}

// The unknown type "teleport" is dropped without failing the load: the count stays at 7 and id 8
// is not found.
TEST(ModelFile, UnknownKindsAreSkipped) {
  json doc = small_model();
  doc["blocks"].push_back(block("teleport", 8, 0));
  auto meta = trenka::create_empty_meta_model();
  ASSERT_EQ(trenka::json::load(meta.get(), write_model("model.txt", doc).string()), 0);
  EXPECT_EQ(block_count(*meta), 7u);
  EXPECT_EQ(meta->find_block(8), nullptr);
}

struct BadFile {
  std::string label;
  std::string text;
};

// Makes gtest show the case label, not the raw text, in failure output.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.label; }

class ModelFileBad : public ::testing::TestWithParam<BadFile> {};

// A failed load must not leave a partial model behind. That means no blocks (not even the root),
// no links, and tf still at 10.0, the value an untouched model reports.
TEST_P(ModelFileBad, FailsAndInsertsNothing) {
  auto meta = trenka::create_empty_meta_model();
  const fs::path path = ombrix::test::home() / "bad.txt";
  ombrix::test::write_file(path, GetParam().text);
  EXPECT_NE(trenka::json::load(meta.get(), path.string()), 0);
  EXPECT_EQ(block_count(*meta), 0u);
  EXPECT_TRUE(meta->properties()->links.empty());
  EXPECT_EQ(static_cast<double>(meta->get_property("tf")), 10.0);
}

// The cases are: text that is not JSON, the first 200 characters of a valid dump, a top-level
// array, blocks given as an object, two blocks that share id 3, a property whose kind the loader
// rejects, a link with only srcId, and a refsys whose path names no file.
INSTANTIATE_TEST_SUITE_P(
    Files, ModelFileBad,
    ::testing::Values(
        BadFile{"not_json", "blocks: none"},
        BadFile{"truncated", small_model().dump().substr(0, 200)}, BadFile{"array", "[]"},
        BadFile{"blocks_object", R"({"blocks": {}})"},
        BadFile{"duplicate_ids", json{{"blocks", {block("abs", 3, 0), block("sin", 3, 0)}}}.dump()},
        BadFile{"bad_property",
                R"({"blocks": [{"abs": {"id": 3, "properties": {"k": {"kind": 99}}}}]})"},
        BadFile{"bad_link",
                json{{"blocks", {block("abs", 3, 0)}}, {"links", {{{"srcId", 3}}}}}.dump()},
        BadFile{"missing_reference",
                json{{"blocks", {block("refsys", 3, 0, {{"path", text_property("nowhere.txt")}})}}}
                    .dump()}),
    [](const auto& info) { return info.param.label; });

// Both a missing file and an empty path must fail without inserting anything.
TEST(ModelFile, MissingFileFails) {
  auto meta = trenka::create_empty_meta_model();
  EXPECT_NE(trenka::json::load(meta.get(), (ombrix::test::home() / "absent.txt").string()), 0);
  EXPECT_NE(trenka::json::load(meta.get(), ""), 0);
  EXPECT_EQ(block_count(*meta), 0u);
}

// A referenced model: inport -> abs -> outport, ids 1..3.
json referenced_model() {
  // The blocks sit at the top level with ids 1 to 3, and the file has times of its own (7, 8, 9)
  // that a loader must not apply over the main file's.
  return {
      {"blocks",
       {block("inport", 1, 0, {{"portNumber", {{"kind", 7}, {"value", 0}}}}), block("abs", 2, 0),
        block("outport", 3, 0, {{"portNumber", {{"kind", 7}, {"value", 0}}}})}},
      {"links", {link(1, 2), link(2, 3)}},
      {"model", times(7, 8, 9)}};
}

// Both refsys blocks 4 and 5 point at the same ref.txt, so its three blocks are loaded twice, each
// time under a different parent.
TEST(ModelFile, ReferencedModelGetsIdsOfItsOwnUnderEachBlock) {
  write_model("ref.txt", referenced_model());
  json doc = {{"blocks",
               {block("constant", 1, 0, {{"expression", text_property("12")}}),
                block("refsys", 4, 0, {{"path", text_property("ref.txt")}}),
                block("refsys", 5, 0, {{"path", text_property("ref.txt")}}), block("display", 6, 0),
                block("display", 7, 0)}},
              {"links", {link(1, 4), link(1, 5), link(4, 6), link(5, 7)}},
              {"model", times(0, 10, 1)}};
  auto meta = trenka::create_empty_meta_model();
  ASSERT_EQ(trenka::json::load(meta.get(), write_model("main.txt", doc).string()), 0);
  // This is the root, plus the five blocks of main.txt, plus three blocks per reference.
  ASSERT_EQ(block_count(*meta), 1u + 5u + 6u);
  // The file's own ids are kept; the referenced ones are new and distinct.
  std::set<std::uint64_t> ids;
  std::map<std::uint64_t, int> children;  // refsys id -> blocks inside
  for (auto it = meta->begin(); it != meta->end(); ++it) {
    const auto& p = (*it)->properties();
    ids.insert(p.id);
    if (p.id == 0) continue;         // the root
    EXPECT_EQ(p.x, 123.0f) << p.id;  // numbers are not touched by the renewal
    EXPECT_EQ(p.y, 45.0f) << p.id;
    // A block whose parent is a refsys came from ref.txt. Such a block must be flagged reference 1
    // and have an id above 7, the largest id in main.txt, so that it clashes with nothing.
    if (p.parent == 4 || p.parent == 5) {
      ++children[p.parent];
      EXPECT_EQ(p.reference, 1);
      EXPECT_GT(p.id, 7u);
    } else {
      EXPECT_EQ(p.reference, 0);
    }
  }
  // The set only grows on a new id, so equal sizes mean that no two blocks share an id.
  EXPECT_EQ(ids.size(), block_count(*meta));
  EXPECT_EQ(children[4], 3);
  EXPECT_EQ(children[5], 3);
  // The expression text "12" must not be touched when the ids 1 to 3 are renewed.
  EXPECT_STREQ(meta->find_block(1)->properties().properties.at("expression").value.value.text,
               "12");
  // Links inside the references join their own renewed blocks.
  const auto& links = meta->properties()->links;
  // That is the 4 links of main.txt plus 2 links from each of the two references.
  ASSERT_EQ(links.size(), 8u);
  for (const auto& l : links) {
    ASSERT_NE(meta->find_block(l.from_id), nullptr);
    ASSERT_NE(meta->find_block(l.to_id), nullptr);
    // A link's in_reference flag must match whether its source block came from a referenced file.
    const bool inside = meta->find_block(l.from_id)->properties().reference == 1;
    EXPECT_EQ(l.in_reference, inside);
    EXPECT_EQ(l.points, (std::vector<trenka::point_t>{{1, 2}, {11, 12}}));
  }
  // The main file's times win over the referenced file's.
  EXPECT_EQ(static_cast<double>(meta->get_property("ts")), 1.0);
  EXPECT_EQ(meta->process(), 0);
}

// Passing a holder id loads the file as a module: its blocks go straight under that id and no root
// is created.
TEST(ModelFile, ModuleFormLoadsUnderTheGivenBlock) {
  const fs::path ref = write_model("ref.txt", referenced_model());
  auto meta = trenka::create_empty_meta_model();
  constexpr std::uint64_t holder = 987654321;
  ASSERT_EQ(trenka::json::load(meta.get(), ref.string(), holder), 0);
  ASSERT_EQ(block_count(*meta), 3u);  // no root for a referenced model
  for (auto it = meta->begin(); it != meta->end(); ++it) {
    EXPECT_EQ((*it)->properties().parent, holder);
    EXPECT_GT((*it)->id(), 3u);
  }
  EXPECT_EQ(meta->properties()->links.size(), 2u);
  // ts stays 1.0 rather than the file's 9, so a module load does not apply the file's times.
  EXPECT_EQ(static_cast<double>(meta->get_property("ts")), 1.0);
  // The same file again under another block gives other ids.
  ASSERT_EQ(trenka::json::load(meta.get(), ref.string(), holder + 1), 0);
  EXPECT_EQ(block_count(*meta), 6u);
}

// The refsys path is the absolute path of the file itself.
TEST(ModelFile, SelfReferenceIsRefused) {
  const fs::path self = ombrix::test::home() / "self.txt";
  write_model("self.txt",
              {{"blocks", {block("refsys", 1, 0, {{"path", text_property(self.string())}})}}});
  auto meta = trenka::create_empty_meta_model();
  // The root form reports invalid_properties, and the module form with holder 77 fails too;
  // neither inserts anything.
  EXPECT_EQ(trenka::json::load(meta.get(), self.string()), result::invalid_properties);
  EXPECT_EQ(block_count(*meta), 0u);
  EXPECT_NE(trenka::json::load(meta.get(), self.string(), 77), 0);
  EXPECT_EQ(block_count(*meta), 0u);
}

// b.txt names its referrer as "./a.txt", a different spelling of the same file, yet the load must
// still fail and insert nothing.
TEST(ModelFile, ReferenceCycleIsRefused) {
  write_model("a.txt", {{"blocks", {block("refsys", 1, 0, {{"path", text_property("b.txt")}})}}});
  write_model(
      "b.txt",
      {{"blocks",
        {block("abs", 2, 0), block("refsys", 3, 0, {{"path", text_property("./a.txt")}})}}});
  auto meta = trenka::create_empty_meta_model();
  EXPECT_NE(trenka::json::load(meta.get(), (ombrix::test::home() / "a.txt").string()), 0);
  EXPECT_EQ(block_count(*meta), 0u);
}

TEST(ModelFile, DeepChainStops) {
  // Each file references the next; the chain is longer than the depth limit.
  constexpr int files = 40;
  // chain0 to chain39 each hold a single refsys that points at the next file; chain40 is empty.
  for (int i = 0; i < files; ++i) {
    write_model("chain" + std::to_string(i) + ".txt",
                {{"blocks",
                  {block("refsys", 1, 0,
                         {{"path", text_property("chain" + std::to_string(i + 1) + ".txt")}})}}});
  }
  write_model("chain" + std::to_string(files) + ".txt", {{"blocks", json::array()}});
  auto meta = trenka::create_empty_meta_model();
  // The deep chain fails as a whole, with nothing inserted.
  EXPECT_NE(trenka::json::load(meta.get(), (ombrix::test::home() / "chain0.txt").string()), 0);
  EXPECT_EQ(block_count(*meta), 0u);
  // A short chain loads.
  EXPECT_EQ(trenka::json::load(meta.get(), (ombrix::test::home() / "chain38.txt").string()), 0);
  EXPECT_EQ(block_count(*meta), 1u + 2u);
}

}  // namespace
