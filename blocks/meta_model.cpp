/*
 * MetaModel owns its blocks in a vector in insertion order, and index_ maps each id to its
 * position for find_block. clear empties the blocks, the index and the last processing results,
 * but leaves the properties.
 */
#include "blocks/meta_model.h"

#include "blocks/result_text.h"

namespace trenka {

void MetaModel::clear() {
  blocks_.clear();
  index_.clear();
  order_.clear();
  ports_.clear();
}

void MetaModel::set_properties(std::shared_ptr<PropertiesModel> properties) {
  // A null argument becomes a fresh PropertiesModel, so properties_ is never null for get_property
  // and set_property.
  properties_ = properties ? std::move(properties) : std::make_shared<PropertiesModel>();
}

const var_t& MetaModel::get_property(std::string_view key) const { return properties_->get(key); }

void MetaModel::set_property(std::string_view key, var_t value) {
  properties_->set(key, std::move(value));
}

result_t MetaModel::insert_block(std::unique_ptr<IMetaBlock>&& block) {
  if (!block) return result::invalid_properties;
  // The position is recorded before push_back, so it equals the new block's slot; a repeated id is
  // refused and nothing is added.
  const auto [where, inserted] = index_.try_emplace(block->id(), blocks_.size());
  if (!inserted) return result::invalid_properties;
  blocks_.push_back(std::move(block));
  return result::ok;
}

IMetaBlock* MetaModel::find_block(std::uint64_t id) {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : blocks_[found->second].get();
}

std::shared_ptr<IMetaModel> create_empty_meta_model() { return std::make_shared<MetaModel>(); }

}  // namespace trenka
