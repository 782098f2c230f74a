#pragma once
// Subsystems: a block view in its parent and the container of a nested
// diagram (children, their links, the port blocks). The process-wide root
// ("mainsys", id 0) is a subsystem that is never drawn as a block. A
// referenced-model block is a read-only subsystem whose children are loaded
// from the model file its "path" names.
//
// A subsystem is also the editor context of its canvas: draw_canvas installs
// it, and block views reach their siblings and links through it.
//
//   draw_canvas(placement)
//     2500 x 2500 canvas item, origin = placement - scroll
//     children draw, links draw
//     each child: refresh(origin) (read-only: the double-click item only)
//       navigation_exception_t -> rethrown with that child
//       control_t "Remove block" -> delete_block; others -> failure status
//     release with no dragged block: pending path cleared
//     Delete / Ctrl+C / Ctrl+V
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "blocks/model_text.h"
#include "ui/charts/gfx.h"
#include "ui/modelbuilder/block_kinds.h"
#include "ui/modelbuilder/editor_context.h"
#include "ui/modelbuilder/view_links.h"

namespace selkar::tb3 {

class ViewBlockSubSys : public ViewBlockKind, public EditorContext {
 public:
  ViewBlockSubSys();
  ~ViewBlockSubSys() override;

  // Both walk the tree by an explicit stack (walk_below), never by recursion.
  ViewBlock* find_block(std::uint64_t id) override;
  void for_each(const std::function<void(ViewBlock*)>& f) override;
  // What a walk does after visiting a view.
  enum class step_t : std::uint8_t {
    descend,  // on into the view's children (when it is a subsystem)
    skip,     // past its children
    stop,     // nowhere further
  };
  // Every view under this one, this one left out, depth first in child
  // order, with a stack of its own rather than the thread's. `visit` may
  // change the children of the view it is given: the walk goes on with them
  // as they are then. True when a visit stopped the walk.
  bool walk_below(const std::function<step_t(ViewBlock&)>& visit);
  void update_from_properties() override {}
  // Asks the canvas to enter this subsystem.
  [[noreturn]] void on_double_click() override;
  std::string_view inport_name(std::size_t index) override;
  std::string_view outport_name(std::size_t index) override;

  // Adds a child. Port blocks are numbered after the existing ones unless
  // `keep_port_number` (a model file restores numbers and counts itself); a
  // second enable block is refused with a failure message.
  void insert_block(std::shared_ptr<ViewBlock> child, bool keep_port_number);
  // insert_block leaving the port lists as they are; true when `child` is a
  // port block, and the lists then want a rebuild_ports (one after many).
  bool place_block(std::shared_ptr<ViewBlock> child, bool keep_port_number);
  // Names `child` "{type}{k}" with the first k no direct child uses.
  void unique_name(ViewBlock& child) const;
  // The names of a level's children, gathered once per type for a drop or a
  // paste: each name() then costs about one look, however wide the level.
  class namer_t {
   public:
    explicit namer_t(const ViewBlockSubSys& level) : level_(level) {}
    // Names `child` as unique_name does, counting the names given before.
    void name(ViewBlock& child);

   private:
    // The k of the names "{type}{k}" taken: below the level's width in a
    // bitmap, above it (rare) in a set.
    struct taken_t {
      std::vector<bool> low;
      std::unordered_set<std::uint64_t> high;
      std::uint64_t next = 0;  // every k below it is taken

      bool used(std::uint64_t k) const { return k < low.size() ? static_cast<bool>(low[k]) : high.count(k) != 0; }
      void take(std::uint64_t k) {
        if (k < low.size()) {
          low[k] = true;
        } else {
          high.insert(k);
        }
      }
    };
    taken_t& taken_of(const std::string& type);

    const ViewBlockSubSys& level_;
    std::vector<std::string> given_;
    std::unordered_map<std::string, taken_t> types_;
  };
  // Removes the child at `index` with its links; a port block's removal
  // renumbers the ports and fixes the links of the parent subsystem.
  void delete_block(std::size_t index);
  // The port lists from the children, sorted by "portNumber" (not the root's).
  void rebuild_ports();
  // Gives the children of `type` "portNumber" 0, 1, 2, ... in their order.
  void renumber_ports(std::string_view type);
  // n_in and n_out as the numbers of port children (with a log line when a
  // model file gave other counts), here and in every nested subsystem.
  void fit_port_counts();
  // The per-frame canvas pass of the subsystem being shown.
  void draw_canvas(const gfx::gto_t& placement);

  // The editor context of this subsystem's canvas.
  void for_each_child(const std::function<void(ViewBlock*)>& f) override;
  std::vector<ViewBlock*> selected_blocks() override;
  link_t& pending_link() override { return links.pending; }
  point_t& anchor() override { return links.anchor; }
  void insert_link(link_t& link) override { links.insert(link); }
  std::vector<point_t> route_link(int x0, int y0, int x1, int y1) override;
  void route_block(ViewBlock& block) override { links.route_block(block, *this); }
  void route_block_in_holder(ViewBlock& block) override;
  void remove_inputs_from(ViewBlock& block, std::int16_t first_port) override;

  ViewLinks links;
  std::uint8_t read_only = 0;
  std::vector<std::shared_ptr<ViewBlock>> children;
  std::vector<std::shared_ptr<ViewBlock>> inports;
  std::vector<std::shared_ptr<ViewBlock>> outports;
  std::uint64_t canvas_id = 0;

 protected:
  explicit ViewBlockSubSys(std::string_view type);

 private:
  // fit_port_counts for this subsystem alone.
  void fit_own_port_counts();
  // The subsystem that holds this one, when it is in the model's tree.
  ViewBlockSubSys* parent_subsystem() const;
  std::size_t index_of(const ViewBlock* child) const;
  void refresh_child(std::size_t index, ImVec2 origin);
  void handle_keys(ImVec2 origin);
};

class ViewBlockRefSys : public ViewBlockSubSys {
 public:
  ViewBlockRefSys();
  // Reloads the children from the model file named by "path" when it is a
  // regular file; any other path leaves the block empty without a word (it
  // may be half typed).
  void update_from_properties() override;
  // The text of "path" as a path; empty when there is none.
  std::filesystem::path reference_name() const;
  // The file that names this block: the model file being read, else the file
  // of the referenced model that holds this block, else the model file being
  // edited; empty when there is none.
  std::filesystem::path referring_file() const;
  // The file "path" names, empty when it names none: a relative path is
  // taken beside referring_file, else from the working folder when it is
  // there, as the block library does.
  trenka::json::reference_t reference_file() const;
  // The file the last reload read or looked for.
  const std::filesystem::path& file() const { return file_; }
  // Why the last reload could not read its file; empty when it could (or
  // when there was no file to read).
  const std::string& failure() const { return failure_; }
  void set_failure(std::string reason) { failure_ = std::move(reason); }

 private:
  std::filesystem::path file_;
  std::string failure_;
};

// Raised by a double click on a subsystem block: the canvas enters `subsystem`
// (empty when thrown by the block itself; the canvas pass fills it in).
class navigation_exception_t : public std::exception {
 public:
  navigation_exception_t() = default;
  explicit navigation_exception_t(std::shared_ptr<ViewBlockSubSys> target) : subsystem(std::move(target)) {}
  const char* what() const noexcept override { return ""; }

  std::shared_ptr<ViewBlockSubSys> subsystem;
};

// How many name tests and insertions new names have cost since the process
// started: what a drop or a paste costs in naming is counted with it.
std::uint64_t naming_steps();

// The root of the block model; replaced by setup_as_main.
extern std::shared_ptr<ViewBlockSubSys> root_subsystem;
// A new empty root named "mainsys" with id 0.
void setup_as_main();
// The root for 0, else the first block with that id in the root's tree
// (depth first); null when absent. Through the block index while one lives.
ViewBlock* find_block_by_id(std::uint64_t id);

}  // namespace selkar::tb3
