#pragma once
// Which enable gates the blocks directly inside a container: its own enable,
// or that of the nearest enabled container around it (null for none). The
// answers are kept for every container walked, so finding the gate of every
// block costs the model's size, however deep it nests.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace trenka {

class MetaBlock;

// `enable_of(id)` gives a container's own enable or null, `parent_of(id)` the
// container around it; the root (id 0) has no gate.
template <typename EnableOf, typename ParentOf>
class EnableGates {
 public:
  EnableGates(EnableOf enable_of, ParentOf parent_of) : enable_of_(enable_of), parent_of_(parent_of) {}

  const MetaBlock* inside(std::uint64_t id) {
    path_.clear();
    const MetaBlock* gate = nullptr;
    for (std::uint64_t at = id; at != 0;) {
      if (const auto known = known_.find(at); known != known_.end()) {
        gate = known->second;
        break;
      }
      path_.push_back(at);
      if ((gate = enable_of_(at)) != nullptr) break;
      at = parent_of_(at);
    }
    for (const std::uint64_t at : path_) known_.emplace(at, gate);
    return gate;
  }

  // The gate of a block inside container `parent`: an enable block is gated
  // by the one further out, never by itself.
  const MetaBlock* of(const MetaBlock* block, std::uint64_t parent) {
    const MetaBlock* gate = inside(parent);
    return gate == block ? inside(parent_of_(parent)) : gate;
  }

 private:
  EnableOf enable_of_;
  ParentOf parent_of_;
  std::unordered_map<std::uint64_t, const MetaBlock*> known_;
  std::vector<std::uint64_t> path_;
};

}  // namespace trenka
