#pragma once
// Block views by id while a model text is read into the tree (a model file,
// a referenced model, a paste). The index is made once from the tree by the
// outermost scope and learns the views placed meanwhile; find_block_by_id
// asks it while it lives, so a load looks each block up in constant time
// instead of walking the tree.
//
// It answers as the depth-first walk does: an id that no view holds is
// absent, an id held by one view names that view while the view lives (once
// gone it is absent), and an id several views share is left to the walk,
// which finds the first. Main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace selkar::tb3 {

class ViewBlock;

// How many views the lookups by id have looked at since the process started:
// a probe of an index counts one, a walk every view it passes, the making of
// an index every view it takes in. What a run or a load costs in lookups is
// counted with it.
std::uint64_t lookup_visits();
void count_lookup_visits(std::uint64_t views);

class BlockIndex {
 public:
  // Indexes `top` and every view under it.
  void add_tree(ViewBlock& top);
  // Indexes every view under `top`, `top` left out.
  void add_below(ViewBlock& top);
  // The view with `id`; `known` false when the index cannot tell (the walk must).
  struct found_t {
    bool known = false;
    ViewBlock* view = nullptr;
  };
  found_t find(std::uint64_t id) const;

  // The index of the outermost scope alive; null when none is.
  static BlockIndex* active();

  // Makes an index of the tree under the root and installs it unless one is
  // installed already; the outermost scope removes it.
  class scope_t {
   public:
    scope_t();
    ~scope_t();
    scope_t(const scope_t&) = delete;
    scope_t& operator=(const scope_t&) = delete;

   private:
    std::unique_ptr<BlockIndex> owned_;
  };

 private:
  struct entry_t {
    std::weak_ptr<ViewBlock> first;
    bool shared = false;
  };
  void add(ViewBlock& view);

  std::unordered_map<std::uint64_t, entry_t> entries_;
};

}  // namespace selkar::tb3
