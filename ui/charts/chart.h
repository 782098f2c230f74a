#pragma once
// What all chart kinds share: the flag word, the series and objects, the four
// scalers and built-in panels, the palette, the 28 slots the kinds fill, the
// drawing template and the operations other code calls (y limits and object
// creation, both undoable).
//
// Drawing template (draw):
//   an area without pixels         -> nothing
//   no series                      -> "No data to display"
//   x and both y data ranges valid -> nothing when the x view has no span, else
//     prepare_frame, axes x/y/z, series, labels x/y/z, objects in list order,
//     then the built-in data tip, fit, legend and statistics, each gated by
//     its flag bit; the legend, statistics, fit and flag labels where
//     layout_panels puts them (once per change), so that none covers another
//   otherwise                      -> "Data is not valid"
//
// User-interface thread only. Charts are held by std::shared_ptr; undo actions
// hold them weakly and do nothing once the chart is gone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/gfx.h"
#include "ui/charts/item.h"
#include "ui/charts/objects.h"
#include "ui/charts/scaler.h"
#include "ui/charts/series.h"

namespace selkar::tb4::ch {

// The flag word, bit by bit; "offered" entries show in the context menu.
inline constexpr std::uint64_t flag_left_tick_auto = 0x1;
inline constexpr std::uint64_t flag_right_tick_auto = 0x2;
inline constexpr std::uint64_t flag_x_tick_auto = 0x4;
inline constexpr std::uint64_t flag_left_limits_auto = 0x8;
inline constexpr std::uint64_t flag_right_limits_auto = 0x10;
inline constexpr std::uint64_t flag_config_x_offered = 0x20;
inline constexpr std::uint64_t flag_config_y_offered = 0x40;
inline constexpr std::uint64_t flag_config_bins_offered = 0x80;
inline constexpr std::uint64_t flag_config_nfft_offered = 0x100;
inline constexpr std::uint64_t flag_style_offered = 0x200;
inline constexpr std::uint64_t flag_legend_interactive = 0x400;
inline constexpr std::uint64_t flag_line_kind = 0x800;
inline constexpr std::uint64_t flag_legend_offered = 0x1000;
inline constexpr std::uint64_t flag_tools_act = 0x2000;
inline constexpr std::uint64_t flag_fit_offered = 0x4000;
inline constexpr std::uint64_t flag_zoom_rotates = 0x8000;
inline constexpr std::uint64_t flag_side_offered = 0x10000;
inline constexpr std::uint64_t flag_x_zoomable = 0x20000;
inline constexpr std::uint64_t flag_bars = 0x40000;
inline constexpr std::uint64_t flag_pie = 0x80000;
inline constexpr std::uint64_t flag_datatip_shown = 0x100000;
inline constexpr std::uint64_t flag_x_axis_shown = 0x200000;
inline constexpr std::uint64_t flag_y_axes_shown = 0x400000;
inline constexpr std::uint64_t flag_z_axis_shown = 0x800000;
inline constexpr std::uint64_t flag_legend_shown = 0x1000000;
inline constexpr std::uint64_t flag_statistics_shown = 0x2000000;
inline constexpr std::uint64_t flag_fit_exponential = 0x4000000;
inline constexpr std::uint64_t flag_fit_linear = 0x8000000;
inline constexpr std::uint64_t flag_fit_polynomial = 0x10000000;
inline constexpr std::uint64_t flags_fit = flag_fit_exponential | flag_fit_linear | flag_fit_polynomial;
inline constexpr std::uint64_t flag_x_powers_of_ten = 0x200000000;
inline constexpr std::uint64_t flag_time_axis = 0x400000000;
inline constexpr std::uint64_t flag_follows_time = 0x800000000;
// Every chart starts with these (bits 0-4, 12, 21-24, 31 and 32); the kinds
// add their own.
inline constexpr std::uint64_t flags_at_construction = 0x181e0101f;

inline constexpr std::size_t max_series = 20;
inline constexpr std::size_t palette_size = 20;

using palette_t = std::array<palette_entry_t, palette_size>;
// The 20 colours in order, all unused.
const palette_t& default_palette();

enum axis_t : int { axis_left = 0, axis_right = 1 };

class Chart : public Item, public std::enable_shared_from_this<Chart> {
 public:
  static constexpr double unknown_min = 1e100;
  static constexpr double unknown_max = -1e100;

  explicit Chart(std::uint64_t key);

  // The slots, in order.
  ~Chart() override;
  virtual bool has_side(int side) = 0;
  virtual bool all_right() = 0;
  virtual bool any_left() = 0;
  // Sets bits and returns the word; nothing changes when any of them is set.
  virtual std::uint64_t set_flag(std::uint64_t bits) = 0;
  virtual void clear_flag(std::uint64_t bits) = 0;
  virtual void rotate(double dx, double dy);
  virtual std::string text_x(double px, double width);
  virtual std::string text_y(double px, double height, int axis);
  virtual std::int64_t count_samples(double a, double b);
  virtual void add_series(std::shared_ptr<dco_t> item) = 0;
  virtual void remove_series_at(std::size_t index) = 0;
  // Removes the series by identity; "Object '<name>' not found" when absent.
  virtual void remove_series(const std::shared_ptr<dco_t>& item);
  virtual void write_script(trenka::sys::File& file, bool settings, bool full) = 0;
  virtual void set_view_x(double a, double b) = 0;
  virtual void zoom_x(double a, double b) = 0;
  virtual void reset_view_x() = 0;
  virtual void prepare_frame(gfx::Painter& painter);
  virtual void draw_series(gfx::Painter& painter) = 0;
  virtual void draw_axis_x(gfx::Painter& painter) = 0;
  virtual void draw_axis_y(gfx::Painter& painter) = 0;
  virtual void draw_axis_z(gfx::Painter& painter) = 0;
  virtual void draw_labels_x(gfx::Painter& painter) = 0;
  virtual void draw_labels_y(gfx::Painter& painter) = 0;
  virtual void draw_labels_z(gfx::Painter& painter) = 0;
  virtual void calc_range_x() = 0;
  virtual void calc_range_y() = 0;
  virtual void calc_range_z() = 0;

  // Sets the y view of one side and clears its automatic-limits bit; undo
  // puts the view and the bit back.
  void set_soft(axis_t axis, double min, double max);
  // Each appends its object, sorts, and pushes an undo that removes exactly
  // that object again (by its key).
  void create_circle(const gfx::rgba_t& color, double x, double y, double r);
  void create_quad(const gfx::rgba_t& color, double x, double y, double w, double h);
  void create_text(const gfx::rgba_t& color, double x, double y, std::string_view text);
  void create_flag(const gfx::rgba_t& color, double y, std::string_view text);
  // A tip on the first series whose name, or full name, is `series`;
  // nothing when there is none.
  void create_datatip(const gfx::rgba_t& color, double x, std::string_view series_name);
  // Replicated vertical flags and marks share `shared` with their copies.
  void add_flag_ns(std::shared_ptr<obj2d_t> shared);
  void add_mark(std::shared_ptr<obj2d_t> shared);
  // A tip at the built-in data tip's point; returns its key.
  std::uint64_t pin_datatip();
  void erase_object(std::size_t index);
  // Stable sort by layer, ascending.
  void sort_objects();
  // The series at `index` takes the first unused palette entry; with all 20
  // used it keeps its colour.
  void assign_color(std::size_t index);
  // Series i takes entry i.
  void reassign_colors();
  // The smallest first x and the largest last x of the list.
  void calc_x_data_range(const series_list_t& list);
  // The legend's line (when offered), each object's, then an empty line; the
  // statements name the chart by `chart_ref` (its name when empty); `full`
  // as for write_script.
  void write_objects(trenka::sys::File& file, std::string_view chart_ref = {}, bool full = false);
  void draw(gfx::Painter& painter);
  // Places the shown panels in an area of width x height in the order
  // legend, statistics, fit, then the objects' list (place_panels). They are
  // placed again only when the area or a panel's wanted box changed since
  // the last layout; each panel measures its texts only when they changed.
  void layout_panels(gfx::Painter& painter, double width, double height);
  // Where `panel` draws in an area of width x height: from the last layout
  // while its own wanted box is the same, else from a new one; a panel not
  // among the shown ones comes after them.
  area_box_t panel_box(gfx::Painter& painter, Object& panel, double width, double height);
  // Where every shown panel draws, in that order, as last laid out.
  std::span<const area_box_t> panel_boxes() const { return panels_.placed; }
  // What the last placement of the panels cost.
  const place_counts_t& panel_counts() const { return panels_.counts; }
  // `text` centred in the large font, in the theme's text colour.
  void draw_message(gfx::Painter& painter, std::string_view text);

  std::uint64_t flags = 0;
  double x_data_min = unknown_min;
  double x_data_max = unknown_max;
  series_list_t series;
  series_list_t sources;                         // inputs of the derived kinds
  std::vector<std::shared_ptr<Object>> objects;  // ascending layers
  std::unique_ptr<Scaler> scaler_x;
  std::unique_ptr<Scaler> scaler_left;
  std::unique_ptr<Scaler> scaler_right;
  std::unique_ptr<Scaler> scaler_third;
  ObjectDataTip datatip;
  ObjectFit fit;
  ObjectLegend legend;
  ObjectStatistics statistics;
  std::uint8_t left_axis_used = 0;
  std::uint8_t right_axis_used = 0;
  std::string xlabel;
  palette_t palette;
  std::string_view kind;  // the Python function that re-creates the chart

 private:
  // The panels in their placing order: the shown legend, statistics and fit,
  // then every object (those that are no panel are passed over).
  std::vector<Object*> panel_order();
  // Appends, sorts and makes the addition undoable.
  void add_undoable(std::shared_ptr<Object> object);

  struct panel_layout_t {
    area_box_t area;
    std::vector<Object*> objects;  // compared, never followed, once the layout is old
    std::vector<panel_t> wanted;
    std::vector<area_box_t> placed;
    place_counts_t counts;
  };
  panel_layout_t panels_;
};

}  // namespace selkar::tb4::ch
