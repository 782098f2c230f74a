// The model builder's LOAD beside the block library's load of the same file:
// enabled subsystems nested 40,000 deep (120,002 blocks in one 18 MB file)
// and referenced models, six small files fanning out by ten (311,111 blocks
// once every reference is in). LOAD builds the views, shows the links and
// loads every reference; report.py holds it to twice the library's load.
// The files are written into the data folder on first use.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/services/sys.h"
#include "bench/figure.h"
#include "blocks/blocks.h"
#include "ui/modelbuilder/model_json.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_model.h"

namespace tb3 = selkar::tb3;
namespace fs = std::filesystem;

namespace {

constexpr int nested_depth = 40000;
// The root with the blocks of the file.
constexpr std::size_t nested_blocks = 3 * nested_depth + 3;
constexpr int fan_out = 10;
constexpr int reference_files = 6;
// The root, the referenced-model blocks of five files, two blocks in the last.
constexpr std::size_t referenced_blocks = 311111;

nlohmann::json block(const char* type, std::uint64_t id, std::uint64_t parent, const std::string& name, int n_in,
                     int n_out, nlohmann::json properties = nlohmann::json::object()) {
  return {{type,
           {{"id", id},
            {"parent", parent},
            {"name", name},
            {"x", 60},
            {"y", 60 + 100 * (id % 3)},
            {"w", 70},
            {"h", 34},
            {"nIn", n_in},
            {"nOut", n_out},
            {"properties", std::move(properties)}}}};
}

nlohmann::json text(const std::string& value) { return {{"kind", 14}, {"value", value}}; }

nlohmann::json link(std::uint64_t from, std::uint64_t to, int to_port) {
  return {{"srcId", from}, {"dstId", to}, {"srcPort", 0}, {"dstPort", to_port}, {"points", {{130, 77}, {240, 77}}}};
}

nlohmann::json model_times() {
  return {{"ti", {{"kind", 12}, {"value", 0.0}}},
          {"tf", {{"kind", 12}, {"value", 8.0}}},
          {"ts", {{"kind", 12}, {"value", 1.0}}}};
}

void write(const fs::path& path, const nlohmann::json& doc) {
  std::ofstream out(path);
  out << doc.dump() << "\n";
}

// Each level a subsystem enabled by a constant beside it; a time block
// recorded at the bottom.
fs::path nested_file(const std::string& data) {
  const fs::path path = fs::path(data) / "modelbuilder_load" / "nested_40000.txt";
  if (fs::exists(path)) return path;
  fs::create_directories(path.parent_path());
  nlohmann::json blocks = nlohmann::json::array();
  nlohmann::json links = nlohmann::json::array();
  std::uint64_t next = 1;
  std::uint64_t parent = 0;
  std::uint64_t feed = next++;
  blocks.push_back(block("constant", feed, parent, "c", 0, 1, {{"expression", text("1")}}));
  for (int level = 0; level < nested_depth; ++level) {
    const std::uint64_t s = next++;
    blocks.push_back(block("subsys", s, parent, "s", 0, 0));
    links.push_back(link(feed, s, -1));
    blocks.push_back(block("enable", next++, s, "e", 0, 0));
    if (level + 1 < nested_depth) {
      feed = next++;
      blocks.push_back(block("constant", feed, s, "c", 0, 1, {{"expression", text("1")}}));
    }
    parent = s;
  }
  const std::uint64_t time = next++;
  const std::uint64_t sink = next++;
  blocks.push_back(block("time", time, parent, "t", 0, 1));
  blocks.push_back(block("to_workspace", sink, parent, "y", 1, 0));
  links.push_back(link(time, sink, 0));
  write(path, {{"blocks", blocks}, {"links", links}, {"model", model_times()}});
  return path;
}

// File k holds ten referenced-model blocks naming file k + 1; the last a
// constant linked to an abs block.
fs::path referenced_file(const std::string& data) {
  const fs::path folder = fs::path(data) / "modelbuilder_load" / "references";
  const fs::path top = folder / "r0.txt";
  if (fs::exists(top)) return top;
  fs::create_directories(folder);
  for (int k = 0; k < reference_files; ++k) {
    nlohmann::json blocks = nlohmann::json::array();
    nlohmann::json links = nlohmann::json::array();
    if (k + 1 < reference_files) {
      const std::string next = (folder / ("r" + std::to_string(k + 1) + ".txt")).string();
      for (int i = 0; i < fan_out; ++i) {
        blocks.push_back(block("refsys", static_cast<std::uint64_t>(i + 1), 0, "r" + std::to_string(i), 0, 0,
                               {{"path", text(next)}}));
      }
    } else {
      blocks.push_back(block("constant", 1, 0, "c", 0, 1, {{"expression", text("2")}}));
      blocks.push_back(block("abs", 2, 0, "a", 1, 1));
      links.push_back(link(1, 2, 0));
    }
    write(folder / ("r" + std::to_string(k) + ".txt"), {{"blocks", blocks}, {"links", links}, {"model", model_times()}});
  }
  return top;
}

std::size_t builder_load(const fs::path& path) {
  if (tb3::json::load(path)) return 0;
  std::size_t held = 0;
  tb3::root_subsystem->for_each([&held](tb3::ViewBlock*) { ++held; });
  return held;
}

std::size_t module_load(const fs::path& path) {
  const std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
  if (trenka::json::load(meta.get(), path.string()) != 0) return 0;
  return static_cast<std::size_t>(meta->end() - meta->begin());
}

}  // namespace

int main(int argc, char** argv) {
  // LOAD records the file among the recent models: in a folder of the bench's own.
  if (argc > 1) {
    const fs::path home = fs::path(argv[1]) / "modelbuilder_load" / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
  }
  trenka::sys::set_main_thread();
  return ombrix::bench::run(
      argc, argv,
      {
          {"modelbuilder.load.nested_40000", 3,
           [](const std::string& data) { return builder_load(nested_file(data)) == nested_blocks; }},
          {"modelbuilder.load.nested_40000/module", 3,
           [](const std::string& data) { return module_load(nested_file(data)) == nested_blocks; }},
          {"modelbuilder.load.refs_311111", 3,
           [](const std::string& data) { return builder_load(referenced_file(data)) == referenced_blocks; }},
          {"modelbuilder.load.refs_311111/module", 3,
           [](const std::string& data) { return module_load(referenced_file(data)) == referenced_blocks; }},
      });
}
