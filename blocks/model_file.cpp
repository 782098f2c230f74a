// The model-file reader: the editor's JSON form ({"blocks": [{type: block}],
// "links": [...], "model": {...}}). Everything a file brings, referenced
// models included, is read and checked first and inserted only when all of
// it is sound.
//
// A referenced model (a refsys block's file) gets ids of its own: one map from
// its old ids to fresh ones, applied to the ids and parents of its blocks and
// the ends of its links, and nowhere else; a link to a block it does not hold
// is dropped. A stack of the files being read
// refuses a file that includes itself, and a depth limit stops long chains.
// References fan out (ten references to a file of ten references...): the
// blocks of the whole expansion are counted first, each file once, and a
// model that would grow past the limit is refused before anything is made.
#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "base/services/log.h"
#include "blocks/blocks.h"
#include "blocks/kinds.h"
#include "blocks/model_check.h"
#include "blocks/model_ids.h"
#include "blocks/model_text.h"
#include "blocks/result_text.h"
#include "blocks/var_json.h"

namespace trenka::json {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t k_max_reference_depth = 16;

class Loader {
 public:
  explicit Loader(IMetaModel& meta)
      : meta_(meta), held_(static_cast<std::size_t>(meta.end() - meta.begin())) {}

  // Reads one file into the staged blocks and links; throws std::runtime_error.
  // `referrer`: the file that names `path` (empty for the model's own file).
  void read(std::string_view path, const fs::path& referrer, std::optional<std::uint64_t> reference);
  // Inserts what was read; `root` adds the root subsystem when it is missing.
  void commit(bool root);

 private:
  nlohmann::json parse(const fs::path& path) const;

  IMetaModel& meta_;
  std::size_t held_;  // blocks the model holds already
  std::vector<fs::path> reading_;
  std::vector<std::unique_ptr<IMetaBlock>> blocks_;
  std::unordered_set<std::uint64_t> ids_;
  PropertiesModel links_;
  std::optional<nlohmann::json> model_;
};

nlohmann::json Loader::parse(const fs::path& path) const {
  nlohmann::json doc = parse_model_text(read_model_text(path));
  if (!doc.is_object()) throw std::runtime_error("expected a JSON object");
  return doc;
}

void Loader::read(std::string_view path, const fs::path& referrer,
                  std::optional<std::uint64_t> reference) {
  if (path.empty()) throw std::runtime_error("no file name");
  const auto [file, from_working_folder] = reference_file(fs::path(path), referrer);
  if (from_working_folder) log::write(log::warn, working_folder_notice(fs::path(path), referrer));
  const fs::path canonical = fs::weakly_canonical(file);
  for (const auto& open : reading_) {
    if (open == canonical) throw std::runtime_error("the model references itself");
  }
  if (reading_.size() >= k_max_reference_depth)
    throw std::runtime_error("references nested too deeply");
  reading_.push_back(canonical);

  nlohmann::json doc = parse(file);
  // Checked as written: the editor checks the same text.
  check_model(doc);
  if (reference) keep_links_within(doc, renew_ids(doc, *reference));
  if (auto blocks = doc.find("blocks"); blocks != doc.end()) {
    if (!blocks->is_array()) throw std::runtime_error("\"blocks\" is not a list");
    for (const auto& element : *blocks) {
      if (!element.is_object() || element.size() != 1) {
        throw std::runtime_error("a block is not an object with one member");
      }
      const std::string& type = element.begin().key();
      if (kinds::find(type) == nullptr) continue;  // a kind this library does not know
      auto properties = std::make_shared<PropertiesBlock>();
      properties->import_json(element.begin().value());
      if (reference) properties->reference = 1;
      const std::uint64_t id = properties->id;
      if (held_ + blocks_.size() >= k_max_model_blocks) throw std::runtime_error(too_many_blocks_text());
      if (id == 0 || !ids_.insert(id).second || meta_.find_block(id) != nullptr) {
        throw std::runtime_error(fmt::format("block id {} is already in the model", id));
      }
      auto block = factory::create(type, properties);
      blocks_.push_back(std::move(block));
      if (type == "refsys") {
        const auto entry = properties->properties.find("path");
        if (entry != properties->properties.end() && entry->second.value.kind == var_t::k_text &&
            entry->second.value.value.text != nullptr &&
            entry->second.value.value.text[0] != '\0') {
          read(entry->second.value.value.text, canonical, id);
        }
      }
    }
  }
  // Links of referenced models saved with a file are read again from their
  // own files, under new ids.
  nlohmann::json links = {{"links", nlohmann::json::array()}};
  if (auto found = doc.find("links"); found != doc.end()) {
    if (!found->is_array()) throw std::runtime_error("\"links\" is not a list");
    for (const auto& link : *found) {
      const bool inside = link.is_object() && link.value("inReference", false) == true;
      if (reference || !inside) links["links"].push_back(link);
    }
  }
  links_.import_json(links, reference.has_value());
  if (!reference) {
    if (auto found = doc.find("model"); found != doc.end()) {
      PropertiesModel check;
      check.import_json({{"model", *found}}, false);
      model_ = *found;
    }
  }
  reading_.pop_back();
}

void Loader::commit(bool root) {
  if (root && meta_.find_block(0) == nullptr && ids_.count(0) == 0) {
    auto main = factory::create("subsys");
    main->set_name("mainsys");
    meta_.insert_block(std::move(main));
  }
  for (auto& block : blocks_) meta_.insert_block(std::move(block));
  const std::shared_ptr<PropertiesModel> properties = meta_.properties();
  if (model_) properties->import_json({{"model", *model_}}, false);
  properties->links.insert(properties->links.end(), std::make_move_iterator(links_.links.begin()),
                           std::make_move_iterator(links_.links.end()));
}

result_t load_into(IMetaModel* meta, std::string_view path,
                   std::optional<std::uint64_t> reference) {
  if (meta == nullptr) return result::invalid_properties;
  try {
    Loader loader(*meta);
    const std::size_t held = static_cast<std::size_t>(meta->end() - meta->begin());
    if (held + count_model_blocks(fs::path(path), k_max_model_blocks) > k_max_model_blocks) {
      throw std::runtime_error(too_many_blocks_text());
    }
    loader.read(path, {}, reference);
    loader.commit(!reference.has_value());
  } catch (const std::exception& e) {
    log::write_format(log::warn, "Model file '{:s}': {:s}", path, e.what());
    return result::invalid_properties;
  }
  return result::ok;
}

}  // namespace

result_t load(IMetaModel* meta, std::string_view path) {
  return load_into(meta, path, std::nullopt);
}

result_t load(IMetaModel* meta, std::string_view path, std::uint64_t id) {
  return load_into(meta, path, id);
}

}  // namespace trenka::json
