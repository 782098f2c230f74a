#pragma once
// The canvas of the model tab: a bordered child region in which the subsystem
// being edited is drawn and handled, with a toolbar at its top left and the
// model file's path at its top right. It keeps the path of subsystems from the
// root to the one shown, drops palette blocks, selects with a rubber band and
// exports the shown subsystem as a PDF file. Main thread only.
//
//   refresh(placement)          every frame
//     child region "Ground"
//       refresh_root            dragged/hovered cleared -> draw_canvas
//                               -> stop: read-only, popup, 25 px border
//                               -> armed type: create_block on release
//                               -> else rubber band
//       toolbar                 back, undo, export; the model path
//     navigation_exception_t -> push_subsys (the rest of the frame skipped)
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"
#include "ui/shell/button.h"

namespace selkar::tb3 {

class ViewBlockSubSys;
class ViewLinks;

class Ground {
 public:
  // The buttons, in table order.
  enum button_t : std::size_t { zoom_reset, zoom_in, zoom_out, back, undo, export_pdf, auto_sort, button_count };

  // A band shorter than this (squared pixels) selects nothing.
  static constexpr float band_min_sqr = 100.0f;
  // Drops and bands need the pointer this far inside the canvas's border.
  static constexpr float border_guard = 25.0f;
  // The PDF page is the blocks' bounding box grown by this.
  static constexpr double pdf_extra = 32.0;

  // The root becomes the only level; the buttons get their glyphs, tooltips,
  // key chord and actions.
  void reset();
  // The canvas region at `placement` (inside the current window), every frame.
  void refresh(const gfx::gto_t& placement);
  // The canvas pass: the subsystem shown, then a palette drop or the rubber band.
  void refresh_root(const gfx::gto_t& placement);
  void push_subsys(std::shared_ptr<ViewBlockSubSys> subsystem);
  void pop_subsys();
  // Unselects every direct child of the subsystem shown.
  void unselect_all();
  // The links of the subsystem shown (after reset).
  ViewLinks& current_links();
  // Drops a block of the armed type at the pointer.
  void create_block();

  void on_back();
  void on_undo();
  void on_pdf();
  void on_fdgl();
  void on_zoom_reset();
  void on_zoom_incr();
  void on_zoom_decr();

  // Front is the root; back is the subsystem shown.
  std::deque<std::shared_ptr<ViewBlockSubSys>> navigation;
  // Called after every block dropped from the palette.
  std::function<void()> block_created;
  std::array<widgets::Button, button_count> buttons;

 private:
  void toolbar(const gfx::gto_t& placement);
  void rubber_band(ImVec2 origin);
  // The canvas point under the pointer.
  ImVec2 pointer(ImVec2 origin) const;

  ImVec2 origin_;  // the canvas origin on the screen in this pass
  // The last left press came in a pass that reached the drop or the band
  // (editable canvas, no popup, inside the border guard), and began on a
  // block or on a link corner.
  bool press_inside_ = false;
  bool press_on_block_ = false;
  bool press_on_corner_ = false;
};

// The block type the palette has armed (a constant type name); empty: none.
extern std::string_view armed_block_type;
// The path of the model being edited, shown by the toolbar.
extern std::string current_file_path;

}  // namespace selkar::tb3
