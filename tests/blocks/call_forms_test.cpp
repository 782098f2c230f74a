// The library's two callers, the Python module and the block editor, name
// some operations differently; both call forms must compile against the one
// header and act on the same objects.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/services/num.h"
#include "blocks/blocks.h"

namespace {

TEST(CallForms, ModuleForms) {
  auto props = std::make_shared<trenka::PropertiesModel>();
  std::shared_ptr<trenka::IExecModel> exec = trenka::create_empty_exec_model();
  std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
  exec->set_properties(props);
  meta->set_properties(props);
  std::unique_ptr<trenka::IMetaBlock> root = trenka::factory::create("subsys");
  meta->insert_block(std::move(root));
  (*meta->blocks_begin())->set_name("mainsys");
  EXPECT_EQ(meta->blocks_end() - meta->blocks_begin(), 1);

  auto p = std::make_shared<trenka::PropertiesBlock>();
  p->name = "sinewave0";
  p->id = trenka::num::create_id();
  p->n_in = 0;
  // Indexing the properties map creates the entry on first use, so no declared property list is
  // needed before setting a value.
  p->properties["frequency"].value = var_t(2.5);
  p->properties["phase"].value = var_t(0.0);
  auto sine = trenka::factory::create("sinewave", p);
  // create can return an empty pointer, and the next line dereferences it through insert_block, so
  // the test stops here if creation fails.
  ASSERT_TRUE(sine);
  meta->insert_block(std::move(sine));

  auto q = std::make_shared<trenka::PropertiesBlock>();
  q->id = trenka::num::create_id();
  q->n_in = 1;
  auto lut = trenka::factory::create("lut1d", q);
  std::vector<double> bp{0.0, 1.0};
  std::vector<double> out{0.0, 2.0};
  EXPECT_TRUE(lut->set_table1d(std::move(bp), std::move(out)));
  meta->insert_block(std::move(lut));
  // The link is recorded in the shared PropertiesModel, not in the meta model, which is why its
  // count is read from props->links.
  props->insert_link(p->id, q->id, static_cast<std::int16_t>(0), static_cast<std::int16_t>(0),
                     std::string());
  EXPECT_EQ(props->links.size(), 1u);

  // No tf has been set yet, so 10.0 is the value the model starts with.
  EXPECT_EQ(static_cast<double>(meta->get_property("tf")), 10.0);
  meta->set_property("tf", var_t(4.0));
  EXPECT_EQ(static_cast<double>(props->get("tf")), 4.0);
  EXPECT_GE(meta->tier_count(), 1u);
  EXPECT_GE(meta->zone_count(), 1u);

  // p is still owned by this test after sine was moved, so its id stays readable for the lookup.
  trenka::IMetaBlock* found = meta->find_block(p->id);
  ASSERT_NE(found, nullptr);
  const float geometry[4] = {1, 2, 3, 4};
  found->set_geometry(geometry);
  EXPECT_EQ(found->geometry()[3], 4.0f);
  EXPECT_EQ(found->inport_count(), 0);
  EXPECT_EQ(found->outport_count(), 1);
  // The result codes from here on are only assigned, never checked; these lines confirm that each
  // call form compiles and can be called on the same objects.
  [[maybe_unused]] result_t code = meta->process();
  code = meta->build_exec(exec.get());
  [[maybe_unused]] std::uint8_t ran = exec->run();
  code = trenka::json::load(meta.get(), std::string_view("model.txt"));
  // The third argument selects the overload that also takes a block id, here the sine's.
  code = trenka::json::load(meta.get(), std::string_view("model.txt"), p->id);
  code = coder_c::generate_code("out", meta.get());
  code = coder_py::generate_code("out", meta.get());
}

TEST(CallForms, EditorForms) {
  trenka::PropertiesModel model;
  model.set("ti", var_t(0.0));
  model.set("tf", var_t(10.0));
  model.set("ts", var_t(1.0));
  std::vector<trenka::point_t> points{{0, 0}, {10, 20}};
  // This is the seven-argument insert_link, with waypoints, a name and a shown flag of false; the
  // loop below then sets every link to shown.
  model.insert_link(1, 2, 0, 0, "a_b", std::move(points), false);
  for (auto& link : model.links) {
    if (!link.shown) link.shown = true;
  }
  EXPECT_EQ(static_cast<double>(model.get("tf")), 10.0);

  trenka::PropertiesBlock view;
  view.id = 1;
  view.w = 70.0f;
  view.properties["expression"] = {"", var_t("1.0")};
  nlohmann::json j;
  view.export_json(j);
  // The copy is made before import_json, so importing overwrites fields that were copied from
  // view.
  trenka::PropertiesBlock copy(view);
  copy.import_json(j);
  nlohmann::json whole;
  model.export_json(whole);
  model.import_json(whole, false);

  auto meta = trenka::create_empty_meta_model();
  auto exec = trenka::create_empty_exec_model();
  meta->clear();
  // make_shared copy-constructs a new PropertiesModel from model, so later edits to model do not
  // reach meta.
  meta->set_properties(std::make_shared<trenka::PropertiesModel>(model));
  meta->insert_block(
      trenka::factory::create("subsys", std::make_shared<trenka::PropertiesBlock>()));
  meta->insert_block(
      trenka::factory::create("constant", std::make_shared<trenka::PropertiesBlock>(view)));
  std::size_t listed = 0;
  for (auto it = meta->begin(); it != meta->end(); ++it) {
    EXPECT_TRUE((*it)->loop_free());
    EXPECT_TRUE((*it)->connected());
    EXPECT_FALSE((*it)->has_error());
    // Only view has id 1, so exactly one listed block should match; the subsystem's id comes from
    // a default PropertiesBlock.
    listed += (*it)->id() == 1 ? 1 : 0;
  }
  EXPECT_EQ(listed, 1u);
  [[maybe_unused]] result_t code = meta->process();
  code = meta->build(exec.get());
  [[maybe_unused]] std::uint8_t ran = exec->run();
  for (auto it = exec->begin(); it != exec->end(); ++it) {
    var_t value;
    (*it)->read(0, value);
    (*it)->read(99, value);
    // The read calls above, for port 0 and port 99, have their results ignored; only an id equal
    // to all ones fails this check.
    EXPECT_NE((*it)->id(), ~0ull);
  }
}

// Loaded objects whose file name is `name`, counted by path.
std::map<std::string, int> loaded_copies(const std::string& name) {
  std::map<std::string, int> found;
  // The callback is a captureless lambda, so both the name and the result map travel through the
  // void pointer as this pair.
  std::pair<const std::string*, std::map<std::string, int>*> context{&name, &found};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& pair =
            *static_cast<std::pair<const std::string*, std::map<std::string, int>*>*>(data);
        // A null dlpi_name becomes an empty path, whose filename never equals a non-empty name.
        const std::filesystem::path path(info->dlpi_name ? info->dlpi_name : "");
        if (path.filename() == *pair.first)
          ++(*pair.second)[std::filesystem::weakly_canonical(path).string()];
        // Returning zero makes dl_iterate_phdr continue through every loaded object.
        return 0;
      },
      &context);
  return found;
}

std::string file_of(const void* address) {
  Dl_info info{};
  // An empty string is returned when dladdr cannot attribute the address to any object.
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::weakly_canonical(info.dli_fname).string();
}

TEST(SharedLibrary, OneCopyOfEachInTheProgramFolder) {
  const auto bin = std::filesystem::weakly_canonical(OMBRIX_BIN_DIR);
  for (const char* name : {"libblocks.so", "libtrenka.so"}) {
    const auto copies = loaded_copies(name);
    // Exactly one distinct path per library; together with the next two checks, it must be loaded
    // once and come from the build's program folder.
    ASSERT_EQ(copies.size(), 1u) << name;
    EXPECT_EQ(copies.begin()->second, 1) << name;
    EXPECT_EQ(copies.begin()->first, (bin / name).string());
  }
  using create_fn = std::shared_ptr<trenka::IMetaModel> (*)();
  const create_fn blocks_entry = &trenka::create_empty_meta_model;
  // dladdr on each function's address shows which shared object supplies it.
  EXPECT_EQ(file_of(reinterpret_cast<const void*>(blocks_entry)), (bin / "libblocks.so").string());
  EXPECT_EQ(file_of(reinterpret_cast<const void*>(&trenka::num::create_id)),
            (bin / "libtrenka.so").string());
  // The library never pulls in the Python runtime itself.
  EXPECT_TRUE(loaded_copies("libpython3.11.so.1.0").empty());
}

}  // namespace
