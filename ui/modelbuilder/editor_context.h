#pragma once
// What a block view reaches of the subsystem being edited: its direct
// children, its links (with the link being drawn) and the subsystem that holds
// a given block. The subsystem views and the canvas provide the real context;
// until one is installed the default context is an empty subsystem that keeps
// a pending link of its own, drops inserted links and routes straight lines.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/modelbuilder/link.h"

namespace selkar::tb3 {

class ViewBlock;

class EditorContext {
 public:
  EditorContext() = default;
  EditorContext(const EditorContext&) = delete;
  EditorContext& operator=(const EditorContext&) = delete;
  virtual ~EditorContext() = default;

  // The direct children of the current subsystem, in child order.
  virtual void for_each_child(const std::function<void(ViewBlock*)>& f) = 0;
  // The selected direct children, in child order.
  virtual std::vector<ViewBlock*> selected_blocks() = 0;

  // The link being drawn in the current subsystem, and the centre of the port
  // where the drag began.
  virtual link_t& pending_link() = 0;
  virtual point_t& anchor() = 0;
  // Appends `link` to the current subsystem's links, moving its path out (the
  // pending link's path is left empty).
  virtual void insert_link(link_t& link) = 0;
  // A path from (x0, y0) to (x1, y1) around the current subsystem's children.
  virtual std::vector<point_t> route_link(int x0, int y0, int x1, int y1) = 0;
  // New paths for every link of the current subsystem that starts or ends at `block`.
  virtual void route_block(ViewBlock& block) = 0;
  // The same in the subsystem that holds `block` (found by its parent id);
  // nothing when no subsystem of the model has that id.
  virtual void route_block_in_holder(ViewBlock& block) = 0;
  // Removes the current subsystem's links into inputs `first_port` and above of `block`.
  virtual void remove_inputs_from(ViewBlock& block, std::int16_t first_port) = 0;
};

// The context in use: the one installed last, else the default one.
EditorContext& editor();
// Installs `context` (not owned; null: the default context again).
void set_editor(EditorContext* context);

}  // namespace selkar::tb3
