#pragma once
// Stands in for the subsystem block views ("subsys", "subsystem" and
// "refsys"): a 100 x 100 block without children or ports, so the factory,
// the model file and the palette can already make one. The subsystem views
// replace this file.
#include "ui/modelbuilder/block_kinds.h"

namespace selkar::tb3 {

class SubsystemStandin : public ViewBlockKind {
 public:
  // `type` is "subsys" or "refsys".
  explicit SubsystemStandin(std::string_view type) : ViewBlockKind(*find_kind(type)) {}
};

}  // namespace selkar::tb3
