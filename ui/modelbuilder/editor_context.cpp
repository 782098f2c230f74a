/*
 * Keeps the one context that block views reach through editor(): the pointer set by set_editor,
 * else an EmptyContext built on first use. EmptyContext visits no children, selects nothing, keeps
 * a pending link and anchor of its own, and routes any link as the straight segment between its
 * ends.
 */
#include "ui/modelbuilder/editor_context.h"

#include <utility>

namespace selkar::tb3 {
namespace {

// An empty subsystem: no children, no links kept.
class EmptyContext final : public EditorContext {
 public:
  void for_each_child(const std::function<void(ViewBlock*)>&) override {}
  std::vector<ViewBlock*> selected_blocks() override { return {}; }
  link_t& pending_link() override { return pending_; }
  point_t& anchor() override { return anchor_; }
  // Moving the path into a local that dies at the brace empties the caller's path, as the
  // interface asks, and keeps nothing.
  void insert_link(link_t& link) override { std::vector<point_t> dropped = std::move(link.path); }
  std::vector<point_t> route_link(int x0, int y0, int x1, int y1) override {
    return {{static_cast<float>(x0), static_cast<float>(y0)}, {static_cast<float>(x1), static_cast<float>(y1)}};
  }
  void route_block(ViewBlock&) override {}
  void route_block_in_holder(ViewBlock&) override {}
  void remove_inputs_from(ViewBlock&, std::int16_t) override {}

 private:
  link_t pending_;
  point_t anchor_;
};

EmptyContext& empty_context() {
  static EmptyContext context;
  return context;
}

// Not owned; while it is null, editor() falls back to the empty context.
EditorContext* installed = nullptr;

}  // namespace

EditorContext& editor() { return installed != nullptr ? *installed : empty_context(); }

void set_editor(EditorContext* context) { installed = context; }

}  // namespace selkar::tb3
