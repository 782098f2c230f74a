/*
 * Builds a block from its type name: it looks the kind up by exact name and pairs it with a
 * properties object, made empty when none is given.
 */
#include "blocks/kinds.h"
#include "blocks/meta_block.h"

namespace trenka::factory {

std::unique_ptr<IMetaBlock> create(std::string_view type,
                                   std::shared_ptr<PropertiesBlock> properties) {
  const kinds::kind_t* kind = kinds::find(type);
  if (kind == nullptr) return nullptr;
  if (!properties) properties = std::make_shared<PropertiesBlock>();
  return std::make_unique<MetaBlock>(*kind, std::move(properties));
}

std::unique_ptr<IMetaBlock> create(std::string_view type) {
  return create(type, std::make_shared<PropertiesBlock>());
}

}  // namespace trenka::factory
