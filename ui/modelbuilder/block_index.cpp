/*
 * Keeps the installed index and the process-wide visit counter. scope_t builds an index from the
 * root tree only when none is installed, so nested loads reuse the outermost index, and only the
 * scope that installed it uninstalls it. add keeps the first view for each id and flags ids that
 * later reach a different view. find turns that flag into the three answers that the walk would
 * give.
 */
#include "ui/modelbuilder/block_index.h"

#include <vector>

#include "ui/modelbuilder/view_block_subsys.h"

namespace selkar::tb3 {

namespace {

BlockIndex* installed = nullptr;
std::uint64_t visits = 0;

}  // namespace

std::uint64_t lookup_visits() { return visits; }

void count_lookup_visits(std::uint64_t views) { visits += views; }

void BlockIndex::add(ViewBlock& view) {
  ++visits;
  const auto [it, added] = entries_.try_emplace(view.properties->id, entry_t{view.weak_from_this(), false});
  // Adding the same view again leaves the entry as it is. A different view, or any view after the
  // first one is gone, marks the id shared, and it stays shared.
  if (!added && it->second.first.lock().get() != &view) it->second.shared = true;
}

void BlockIndex::add_tree(ViewBlock& top) {
  add(top);
  add_below(top);
}

void BlockIndex::add_below(ViewBlock& top) {
  // By hand, not through for_each: models nest tens of thousands deep.
  std::vector<ViewBlockSubSys*> holders;
  // A top that is not a subsystem has nothing below it, so nothing is added.
  if (auto* subsystem = dynamic_cast<ViewBlockSubSys*>(&top)) holders.push_back(subsystem);
  while (!holders.empty()) {
    ViewBlockSubSys* holder = holders.back();
    holders.pop_back();
    for (const auto& child : holder->children) {
      add(*child);
      if (auto* nested = dynamic_cast<ViewBlockSubSys*>(child.get())) holders.push_back(nested);
    }
  }
}

BlockIndex::found_t BlockIndex::find(std::uint64_t id) const {
  ++visits;
  const auto it = entries_.find(id);
  if (it == entries_.end()) return {true, nullptr};
  // A default found_t has known false, which sends the caller to the depth-first walk.
  if (it->second.shared) return {};
  return {true, it->second.first.lock().get()};
}

BlockIndex* BlockIndex::active() { return installed; }

BlockIndex::scope_t::scope_t() {
  // A nested scope leaves owned_ empty, so its destructor changes nothing.
  if (installed != nullptr) return;
  owned_ = std::make_unique<BlockIndex>();
  if (root_subsystem) owned_->add_tree(*root_subsystem);
  installed = owned_.get();
}

BlockIndex::scope_t::~scope_t() {
  if (owned_ && installed == owned_.get()) installed = nullptr;
}

}  // namespace selkar::tb3
