#include "ui/modelbuilder/model_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/services/config.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "blocks/model_check.h"
#include "blocks/model_ids.h"
#include "blocks/model_text.h"
#include "platform/os/replace_file.h"
#include "ui/modelbuilder/block_index.h"
#include "ui/modelbuilder/block_kinds.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_model.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"

namespace selkar::tb3::json {

namespace {

namespace fs = std::filesystem;

constexpr result_t result_ok = 0;
constexpr result_t result_failed = static_cast<result_t>(255);
constexpr int json_indent = 2;
constexpr int no_indent = -1;
// Referenced models inside referenced models: deeper chains are refused.
constexpr std::size_t max_reference_depth = 16;
constexpr std::size_t max_parent_chain = 4096;

constexpr std::string_view includes_itself = "Reference model includes itself.";
constexpr std::string_view nested_too_deeply = "Reference models are nested too deeply.";
constexpr std::string_view reference_parent_missing = "Error while loading reference model.";

// The files being read by load and load_reference, outermost first.
std::vector<fs::path> files_being_read;
// The paths canonical_of resolved while files are being read: a model of many
// references names the same few files over and over.
std::unordered_map<std::string, fs::path> canonical_paths;

class reading_t {
 public:
  explicit reading_t(fs::path canonical) { files_being_read.push_back(std::move(canonical)); }
  ~reading_t() {
    files_being_read.pop_back();
    if (files_being_read.empty()) canonical_paths.clear();
  }
  reading_t(const reading_t&) = delete;
  reading_t& operator=(const reading_t&) = delete;
};

void show_fail(std::string_view text) {
  trenka::log::write(trenka::log::error, text);
  Status::show_text_fail(text);
}

// The path with links and dots resolved as far as it exists; never throws.
fs::path canonical_of(const fs::path& path) {
  if (!files_being_read.empty()) {
    if (const auto found = canonical_paths.find(path.native()); found != canonical_paths.end()) return found->second;
  }
  std::error_code error;
  fs::path out = fs::weakly_canonical(path, error);
  if (error) out = fs::absolute(path, error).lexically_normal();
  if (!files_being_read.empty()) canonical_paths.emplace(path.native(), out);
  return out;
}

// A model file that cannot be read: what() names the file, reason() says why.
class unreadable_t : public std::runtime_error {
 public:
  unreadable_t(const std::string& text, std::string reason) : std::runtime_error(text), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The whole file parsed, within the block library's limits and through its
// checks; throws unreadable_t.
nlohmann::json read_model(const fs::path& path) {
  std::string text;
  try {
    text = trenka::json::read_model_text(path);
  } catch (const std::exception& e) {
    throw unreadable_t(trenka::format("Cannot read '{:s}': {:s}.", path.string(), e.what()), e.what());
  }
  nlohmann::json doc;
  try {
    doc = parse(text);
  } catch (const std::exception& e) {
    throw unreadable_t(trenka::format("'{:s}' is not a model file: {:s}", path.string(), e.what()), e.what());
  }
  return doc;
}

// The block library's checks of a model text; throws unreadable_t.
void check_model(const nlohmann::json& doc, const fs::path& path) {
  try {
    trenka::json::check_model(doc);
  } catch (const std::exception& e) {
    throw unreadable_t(trenka::format("Cannot load '{:s}': {:s}", path.string(), e.what()), e.what());
  }
}

// Why reading failed, without the file's name.
std::string reason_of(const std::exception& e) {
  if (const auto* unreadable = dynamic_cast<const unreadable_t*>(&e)) return unreadable->reason();
  std::string_view text = e.what();
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return std::string(text);
}

// Refuses a model file whose references would make the model hold more blocks
// than the block library takes, `held` counting the blocks it holds already.
void check_expansion(const fs::path& path, std::size_t held) {
  const std::size_t limit = trenka::json::k_max_model_blocks;
  if (held + trenka::json::count_model_blocks(path, limit) > limit) {
    const std::string why = trenka::json::too_many_blocks_text();
    throw unreadable_t(trenka::format("Cannot load '{:s}': {:s}.", path.string(), why), why);
  }
}

std::size_t blocks_held() {
  std::size_t held = 0;
  if (root_subsystem) root_subsystem->for_each([&held](ViewBlock*) { ++held; });
  return held;
}

// Counts what the serializer writes, keeping none of it.
class size_counter_t final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char) override { ++size; }
  void write_characters(const char*, std::size_t length) override { size += length; }
  std::uintmax_t size = 0;
};

// The size of doc.dump(indent) plus the line end a model file closes with.
std::uintmax_t text_size(const nlohmann::json& doc, int indent) {
  auto counter = std::make_shared<size_counter_t>();
  nlohmann::detail::serializer<nlohmann::json> serializer(counter, ' ');
  serializer.dump(doc, indent >= 0, false, indent >= 0 ? static_cast<unsigned>(indent) : 0U);
  return counter->size + 1;
}

bool has_blocks(const nlohmann::json& doc) { return doc.is_object() && doc.contains("blocks"); }

// The file a referenced-model view read; empty when it read none.
fs::path reference_path(const ViewBlock& view) {
  const auto* reference = dynamic_cast<const ViewBlockRefSys*>(&view);
  return reference != nullptr ? reference->file() : fs::path();
}

// Why loading `file` into `target` would not end: the text to show, or empty.
std::string_view refuse_reference(const ViewBlock& target, const fs::path& file) {
  std::vector<fs::path> chain = files_being_read;
  std::size_t depth = 0;
  const ViewBlock* holder = find_block_by_id(target.properties->parent);
  // Ids repeated in a hand-written file could make the walk come round again.
  for (std::size_t step = 0; holder != nullptr && holder->properties->id != 0; ++step) {
    if (step > max_parent_chain || depth >= max_reference_depth) return nested_too_deeply;
    if (holder->type() == "refsys") {
      ++depth;
      if (const fs::path named = reference_path(*holder); !named.empty()) chain.push_back(canonical_of(named));
    }
    holder = find_block_by_id(holder->properties->parent);
  }
  if (std::find(chain.begin(), chain.end(), file) != chain.end()) return includes_itself;
  if (depth >= max_reference_depth || files_being_read.size() >= max_reference_depth) return nested_too_deeply;
  return {};
}

// For each view, whether following the parents through the views (the first
// view of each id) reaches `top_id`: each view settled once, a chain that comes
// round again settled as not reaching.
std::vector<bool> reaches_top(const std::vector<std::shared_ptr<ViewBlock>>& views,
                              const std::unordered_map<std::uint64_t, std::size_t>& by_id, std::uint64_t top_id) {
  enum class state_t : std::uint8_t { unknown, on_path, reaches, stops };
  std::vector<state_t> state(views.size(), state_t::unknown);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < views.size(); ++start) {
    bool reaches = false;
    for (std::size_t k = start;;) {
      if (state[k] == state_t::reaches || state[k] == state_t::stops) {
        reaches = state[k] == state_t::reaches;
        break;
      }
      if (state[k] == state_t::on_path) break;
      state[k] = state_t::on_path;
      path.push_back(k);
      const std::uint64_t parent = views[k]->properties->parent;
      if (parent == top_id) {
        reaches = true;
        break;
      }
      const auto found = by_id.find(parent);
      if (found == by_id.end()) break;
      k = found->second;
    }
    for (const std::size_t k : path) state[k] = reaches ? state_t::reaches : state_t::stops;
    path.clear();
  }
  std::vector<bool> out(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) out[i] = state[i] == state_t::reaches;
  return out;
}

}  // namespace

fs::path file_being_read() { return files_being_read.empty() ? fs::path() : files_being_read.back(); }

std::optional<std::string> model_text(const nlohmann::json& doc, std::uintmax_t limit) {
  for (const int indent : {json_indent, no_indent}) {
    if (text_size(doc, indent) <= limit) return doc.dump(indent) + "\n";
  }
  return std::nullopt;
}

nlohmann::json parse(std::string_view text) { return trenka::json::parse_model_text(text); }

void append_blocks(ViewBlock& top, nlohmann::json& doc, bool references) {
  top.for_each([&doc, references](ViewBlock* view) {
    const trenka::PropertiesBlock& p = *view->properties;
    if (p.id != 0 && (references || p.reference == 0)) view->export_json(doc);
  });
}

std::vector<std::shared_ptr<ViewBlock>> make_views(const nlohmann::json& doc) {
  std::vector<std::shared_ptr<ViewBlock>> views;
  const auto blocks = doc.find("blocks");
  if (blocks == doc.end() || !blocks->is_array()) return views;
  for (const auto& element : *blocks) {
    if (!element.is_object() || element.empty()) continue;
    std::shared_ptr<ViewBlock> view = make_view_block(element.begin().key());
    if (!view) continue;
    view->properties->import_json(element.begin().value());
    views.push_back(std::move(view));
  }
  return views;
}

std::vector<ViewBlock*> place_views(const std::vector<std::shared_ptr<ViewBlock>>& views, const placement_t& how) {
  // The first view of each id, by position.
  std::unordered_map<std::uint64_t, std::size_t> by_id;
  by_id.reserve(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) by_id.emplace(views[i]->properties->id, i);
  const std::vector<bool> reaches = reaches_top(views, by_id, how.top_id);
  std::vector<ViewBlock*> placed;
  placed.reserve(views.size());
  // Holders given port blocks, their port lists rebuilt once at the end.
  std::vector<ViewBlockSubSys*> ported;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const std::shared_ptr<ViewBlock>& view = views[i];
    const std::uint64_t parent = view->properties->parent;
    ViewBlockSubSys* holder = nullptr;
    bool keep_numbers = true;
    if (parent == how.top_id) {
      if (how.prepare) how.prepare(*view);
      holder = how.top;
      keep_numbers = how.keep_top_numbers;
    } else if (!reaches[i]) {
      if (!how.parent_missing.empty()) show_fail(how.parent_missing);
      continue;
    } else {
      holder = dynamic_cast<ViewBlockSubSys*>(views[by_id.at(parent)].get());
      if (holder == nullptr) continue;
    }
    if (holder->place_block(view, keep_numbers)) ported.push_back(holder);
    placed.push_back(view.get());
  }
  std::sort(ported.begin(), ported.end());
  ported.erase(std::unique(ported.begin(), ported.end()), ported.end());
  for (ViewBlockSubSys* holder : ported) holder->rebuild_ports();
  if (BlockIndex* index = BlockIndex::active()) index->add_below(*how.top);
  // Once the tree is whole: a referenced model inside finds its holders.
  if (how.refresh) {
    for (ViewBlock* view : placed) view->update_from_properties();
  }
  return placed;
}

result_t save(const std::filesystem::path& path) {
  trace_t trace("save");
  try {
    ViewModel::update_properties_from_frontend(model_builder.times);
    nlohmann::json doc = nlohmann::json::object();
    global_model_or_new().export_json(doc);
    doc["blocks"] = nlohmann::json::array();
    if (root_subsystem) append_blocks(*root_subsystem, doc, false);
    const std::optional<std::string> text = model_text(doc, trenka::json::k_max_model_bytes);
    if (!text) {
      throw std::runtime_error(trenka::format("Cannot save '{:s}': the model is larger than {:d} MiB even without "
                                              "indentation, more than a model file may hold.",
                                              path.string(), trenka::json::k_max_model_bytes >> 20));
    }
    if (const int error = ombrix::os::replace_file(path, *text); error != 0) {
      throw std::system_error(error, std::generic_category(), trenka::format("Cannot save '{:s}'", path.string()));
    }
  } catch (const std::exception& e) {
    show_fail(e.what());
    return result_failed;
  }
  Status::show_text_done(trenka::format("Saved to {:s}.", path.string()));
  return result_ok;
}

bool load(const std::filesystem::path& path) {
  trace_t trace("load");
  const std::shared_ptr<ViewBlockSubSys> previous_root = root_subsystem;
  std::unique_ptr<trenka::PropertiesModel> previous_model;
  bool replaced = false;
  nlohmann::json doc;
  try {
    doc = read_model(path);
    check_expansion(path, 0);
  } catch (const std::exception& e) {
    show_fail(e.what());
    return true;
  }
  trenka::config::push_recent(path.string(), recent_t::model);
  try {
    // Before any view is made: what the module refuses is refused here too.
    check_model(doc, path);
  } catch (const std::exception& e) {
    show_fail(e.what());
    return true;
  }
  try {
    const reading_t reading(canonical_of(path));
    setup_as_main();
    previous_model = std::move(global_model);
    replaced = true;

    place_views(make_views(doc), {.top = root_subsystem.get(), .top_id = 0, .keep_top_numbers = true});
    root_subsystem->fit_port_counts();

    auto model = std::make_unique<trenka::PropertiesModel>();
    model->import_json(doc, false);
    global_model = std::move(model);
    ViewModel::update_frontend_from_properties(model_builder.times);
  } catch (const std::exception& e) {
    root_subsystem = previous_root;
    if (replaced) global_model = std::move(previous_model);
    show_fail(trenka::format("Cannot load '{:s}': {:s}", path.string(), e.what()));
    return true;
  }
  return false;
}

bool load_reference(const std::filesystem::path& path, std::uint64_t id) {
  trace_t trace("load_reference");
  const BlockIndex::scope_t index;
  // A load inside a load (or inside the views' refresh) leaves the links to it.
  const bool outermost = files_being_read.empty() && !ViewModel::refreshing_views();
  auto* target = dynamic_cast<ViewBlockRefSys*>(find_block_by_id(id));
  if (target == nullptr) return false;
  try {
    const fs::path canonical = canonical_of(path);
    if (const std::string_view refused = refuse_reference(*target, canonical); !refused.empty()) {
      throw std::runtime_error(std::string(refused));
    }
    nlohmann::json doc = read_model(path);
    check_model(doc, path);
    if (!has_blocks(doc)) return false;
    // The outermost reference counts for the ones it brings.
    if (files_being_read.empty()) check_expansion(path, blocks_held());
    const reading_t reading(canonical);
    const auto ids = trenka::json::renew_ids(doc, id);
    trenka::json::keep_links_within(doc, ids);
    // The parameters are the model's, not its references'.
    doc.erase("model");

    std::vector<std::shared_ptr<ViewBlock>> views = make_views(doc);
    // Read before anything is inserted: a mistyped link leaves the block as it was.
    trenka::PropertiesModel links;
    links.import_json(doc, true);
    for (const auto& view : views) view->properties->reference = 1;
    place_views(views, {.top = target, .top_id = id, .parent_missing = reference_parent_missing, .refresh = true});
    auto& model = global_model_or_new().links;
    model.insert(model.end(), std::make_move_iterator(links.links.begin()), std::make_move_iterator(links.links.end()));
    if (outermost) ViewModel::update_links_from_properties();
  } catch (const std::exception& e) {
    // A run over this block is refused with the same reason.
    target->set_failure(reason_of(e));
    show_fail(e.what());
    return true;
  }
  return false;
}

}  // namespace selkar::tb3::json
