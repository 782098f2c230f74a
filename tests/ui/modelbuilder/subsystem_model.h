#pragma once
// A model for subsystem tests: a fresh root holding a block A, a subsystem S
// and a block B, with ports and enable block inside S and links around S.
#include <memory>
#include <string_view>
#include <vector>

#include "ui/modelbuilder/block_kinds.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace ombrix::test {

// A new view of `type`, named by `into` as a drop would.
inline std::shared_ptr<selkar::tb3::ViewBlock> drop(selkar::tb3::ViewBlockSubSys& into, std::string_view type,
                                                    float x = 0.0f, float y = 0.0f) {
  std::shared_ptr<selkar::tb3::ViewBlock> block = selkar::tb3::make_view_block(type);
  block->properties->x = x;
  block->properties->y = y;
  into.unique_name(*block);
  into.insert_block(block, false);
  return block;
}

// The children of `s` of one type, by port number.
inline std::vector<selkar::tb3::ViewBlock*> ports_of(selkar::tb3::ViewBlockSubSys& s, std::string_view type) {
  std::vector<selkar::tb3::ViewBlock*> out;
  for (auto& child : (type == "inport" ? s.inports : s.outports)) out.push_back(child.get());
  return out;
}

inline int port_number_of(const selkar::tb3::ViewBlock& b) {
  return static_cast<int>(b.properties->properties.at("portNumber").value);
}

}  // namespace ombrix::test
