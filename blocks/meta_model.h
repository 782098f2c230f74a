#pragma once
// The library's meta model: the blocks in insertion order with an id index,
// and the shared model properties.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/meta_block.h"

namespace trenka {

// A subsystem's port blocks after processing: inputs and outputs by port
// number, and its enable block (null without one).
struct container_ports_t {
  std::vector<MetaBlock*> inports;
  std::vector<MetaBlock*> outports;
  MetaBlock* enable = nullptr;
};

class MetaModel final : public IMetaModel {
 public:
  void clear() override;
  void set_properties(std::shared_ptr<PropertiesModel> properties) override;
  std::shared_ptr<PropertiesModel> properties() const override { return properties_; }
  const var_t& get_property(std::string_view key) const override;
  void set_property(std::string_view key, var_t value) override;
  result_t insert_block(std::unique_ptr<IMetaBlock>&& block) override;
  IMetaBlock* find_block(std::uint64_t id) override;
  block_list_t::iterator begin() override { return blocks_.begin(); }
  block_list_t::iterator end() override { return blocks_.end(); }
  std::uint64_t tier_count() const override { return nesting().first; }
  std::uint64_t zone_count() const override { return nesting().second; }
  result_t process() override;
  result_t build(IExecModel* exec) override;
  std::string refusal() const override { return refusal_; }

  // After a successful process: every block but the subsystems, each after
  // the blocks whose output it reads in the same step (memory inputs are
  // read from the step before, so they do not count).
  const std::vector<MetaBlock*>& order() const { return order_; }
  // After a successful process: the port blocks of every subsystem by its id
  // (0: the root).
  const std::unordered_map<std::uint64_t, container_ports_t>& ports() const { return ports_; }

 private:
  // Tiers and zones of the blocks now in the model.
  std::pair<std::uint64_t, std::uint64_t> nesting() const;

  block_list_t blocks_;
  std::unordered_map<std::uint64_t, std::size_t> index_;  // id -> position in blocks_
  std::shared_ptr<PropertiesModel> properties_ = std::make_shared<PropertiesModel>();
  std::vector<MetaBlock*> order_;
  std::unordered_map<std::uint64_t, container_ports_t> ports_;
  std::string refusal_;
};

}  // namespace trenka
