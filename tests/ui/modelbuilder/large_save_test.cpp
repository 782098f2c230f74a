// A model whose indented text would pass the readers' size limit: SAVE
// writes it without indentation, LOAD reads the saved file again, and its run
// gives what the module's run of the original file gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/services/format.h"
#include "blocks/blocks.h"
#include "blocks/model_text.h"
#include "tests/support/temp_home.h"
#include "tests/ui/modelbuilder/model_file_fixture.h"
#include "ui/modelbuilder/model_json.h"

namespace fs = std::filesystem;
namespace tb3 = selkar::tb3;
using ombrix::test::scratch_dir;

namespace {

// Pairs of a constant feeding an abs block, all in the root, each link a path
// of many corners (the indented text writes every number on a line of its
// own): enough that the editor's indented text passes 256 MiB while its
// compact text stays far below.
constexpr std::uint64_t pairs = 100000;
constexpr int corners = 40;
constexpr std::uint64_t first_id = 1000;

// The original file, compact, written piece by piece.
void write_model(const fs::path& path) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs(R"({"blocks":[)", out);
  for (std::uint64_t k = 0; k < pairs; ++k) {
    const std::uint64_t c = first_id + 2 * k;
    const int x = static_cast<int>(k % 100) * 200;
    const int y = static_cast<int>(k / 100) * 60;
    std::fputs(trenka::format(R"({}{{"constant":{{"id":{},"parent":0,"name":"c{}","x":{},"y":{},"w":70,"h":34,)"
                              R"("nIn":0,"nOut":1,"properties":{{"expression":{{"kind":14,"value":"{}"}}}}}}}},)",
                              k == 0 ? "" : ",", c, k, x, y, static_cast<int>(k % 13) - 6)
                   .c_str(),
               out);
    std::fputs(trenka::format(R"({{"abs":{{"id":{},"parent":0,"name":"a{}","x":{},"y":{},"w":70,"h":34,)"
                              R"("nIn":1,"nOut":1}}}})",
                              c + 1, k, x + 100, y)
                   .c_str(),
               out);
  }
  std::fputs(R"(],"links":[)", out);
  for (std::uint64_t k = 0; k < pairs; ++k) {
    const std::uint64_t c = first_id + 2 * k;
    std::string points;
    for (int i = 0; i < corners; ++i) points += trenka::format("{}[{},{}]", i == 0 ? "" : ",", 70 + i, 17 + (i % 2) * 10);
    std::fputs(trenka::format(R"({}{{"srcId":{},"dstId":{},"srcPort":0,"dstPort":0,"points":[{}]}})",
                              k == 0 ? "" : ",", c, c + 1, points)
                   .c_str(),
               out);
  }
  std::fputs(R"(],"model":{"ti":{"kind":12,"value":0.0},"tf":{"kind":12,"value":2.0},"ts":{"kind":12,"value":1.0}}})",
             out);
  std::fputs("\n", out);
  ASSERT_EQ(std::fclose(out), 0);
}

// Each value block's inputs after a run, by block id.
std::map<std::uint64_t, std::vector<double>> values_of(const tb3::run_outcome_t& outcome) {
  std::map<std::uint64_t, std::vector<double>> out;
  for (const tb3::block_values_t& block : outcome.values) {
    std::vector<double>& inputs = out[block.id];
    for (const var_t& v : block.inputs) inputs.push_back(static_cast<double>(v));
  }
  return out;
}

class LargeSave : public ombrix::test::ModelFileFixture {};

TEST_F(LargeSave, WritesWithoutIndentationWhatTheReadersTakeBack) {
  const fs::path folder = scratch_dir("large");
  const fs::path original = folder / "original.txt";
  const fs::path saved = folder / "saved.txt";
  write_model(original);

  // The module's run of the original.
  std::map<std::uint64_t, std::vector<double>> module_values;
  {
    const auto meta = trenka::create_empty_meta_model();
    const auto exec = trenka::create_empty_exec_model();
    ASSERT_EQ(trenka::json::load(meta.get(), original.string()), 0);
    const tb3::run_outcome_t outcome = tb3::ViewModel::execute(*meta, *exec);
    ASSERT_EQ(outcome.verdict.result, 0) << outcome.verdict.message;
    ASSERT_EQ(outcome.run_code, 0);
    module_values = values_of(outcome);
  }
  ASSERT_EQ(module_values.size(), pairs);

  ASSERT_FALSE(tb3::json::load(original));
  ASSERT_EQ(tb3::json::save(saved), 0);
  EXPECT_EQ(selkar::Status::text(), "Saved to " + saved.string() + ".");
  const std::uintmax_t size = fs::file_size(saved);

  EXPECT_LE(size, trenka::json::k_max_model_bytes);
  {
    // Compact, and past the limit once indented.
    const nlohmann::json doc = tb3::json::parse(trenka::json::read_model_text(saved));
    EXPECT_EQ(size, doc.dump().size() + 1);
    EXPECT_GT(doc.dump(2).size() + 1, trenka::json::k_max_model_bytes);
  }

  tb3::setup_as_main();
  tb3::global_model.reset();
  ASSERT_FALSE(tb3::json::load(saved));
  EXPECT_EQ(failure(), "");
  EXPECT_EQ(root().children.size(), 2 * pairs);
  const auto meta = trenka::create_empty_meta_model();
  const auto exec = trenka::create_empty_exec_model();
  tb3::ViewModel::prepare(*meta, tb3::model_builder.times, true);
  const tb3::run_outcome_t outcome = tb3::ViewModel::execute(*meta, *exec);
  ASSERT_EQ(outcome.verdict.result, 0) << outcome.verdict.message;
  EXPECT_EQ(values_of(outcome), module_values);
}

}  // namespace
