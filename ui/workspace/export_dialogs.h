#pragma once
// The ribbon's two export dialogs: pages as PDF, PNG files or a clipboard
// image (PopUpImage), and pages as the workspace script (PopUpScript). Both
// are modal popups drawn by the ribbon each frame while a page with charts is
// shown and no real-time connection is active; their choices and texts stay
// for the whole run. Main thread only.
//
//   Export button -> show -> draw (per frame) -> SAVE -> on_export
//     -> plan_export (pure) -> refusal on the status bar | printer -> save
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"
#include "ui/shell/button.h"
#include "ui/shell/choices.h"
#include "ui/shell/switch.h"
#include "ui/shell/text_fields.h"

namespace selkar::tb4 {

// Rows of the image dialog's lists, in list order.
enum export_target_t : std::uint64_t { target_clipboard = 0, target_pdf = 1, target_png = 2 };
enum export_grid_t : std::uint64_t { grid_auto = 0, grid_manual = 1 };
enum export_orientation_t : std::uint64_t { orientation_landscape = 0, orientation_portrait = 1 };
enum export_scope_t : std::uint64_t { scope_all_pages = 0, scope_current_page = 1 };
enum export_paper_t : std::uint64_t {
  paper_a3 = 0,
  paper_a4 = 1,
  paper_a5 = 2,
  paper_a6 = 3,
  paper_letter = 4,
  paper_custom = 5,
};

// A paper in page units (4 a millimetre), portrait.
struct paper_t {
  std::string_view name;
  double width = 0.0;
  double height = 0.0;
};
inline constexpr paper_t papers[] = {
    {"A3", 1188, 1680}, {"A4", 840, 1188}, {"A5", 592, 840}, {"A6", 420, 592}, {"LETTER", 864, 1116},
};

// The largest grid a manual COLUMNS or ROWS gives.
inline constexpr std::uint64_t grid_max = 64;
// A CUSTOM side is 1..32767 (cairo's largest image side) and the whole page
// at most this many units: the image is held in memory at 4 bytes a pixel.
inline constexpr std::uint64_t custom_side_max = 32767;
inline constexpr std::uint64_t custom_area_max = std::uint64_t{1} << 26;

// What the image dialog shows when SAVE is pressed.
struct export_choice_t {
  std::uint64_t target = target_pdf;
  std::uint64_t grid = grid_auto;
  std::uint64_t orientation = orientation_portrait;
  std::uint64_t scope = scope_all_pages;
  std::uint64_t paper = paper_a4;
  std::string_view columns;  // COLUMNS, ROWS, WIDTH, HEIGHT texts
  std::string_view rows;
  std::string_view width;
  std::string_view height;
  std::uint64_t page_columns = 1;  // the grid given to show
  std::uint64_t page_rows = 1;
};

enum class printer_kind_t { none, clip, pdf, png };

// What the export does: a printer of a size and grid on all pages or the
// current one, or a refusal (printer none) with its message.
struct export_plan_t {
  printer_kind_t printer = printer_kind_t::none;
  double width = 0.0;
  double height = 0.0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  bool all_pages = false;
  std::string refusal;
};

// The decision of the image dialog's SAVE.
export_plan_t plan_export(const export_choice_t& choice);

// A COLUMNS or ROWS text: its leading decimal digits (none reads as 0),
// clamped to 1..64.
std::uint64_t read_grid_count(std::string_view text);

// A CUSTOM WIDTH or HEIGHT text: a whole number 1..32767, blanks around it
// allowed; false for anything else.
bool read_custom_side(std::string_view text, std::uint64_t& side);

// Which controls of the image dialog take input.
struct image_enables_t {
  bool grid_fields = false;  // COLUMNS and ROWS
  bool orientation = false;  // the orientation list
  bool size_fields = false;  // WIDTH and HEIGHT
  bool path = false;         // PATH and Select File
  bool save = false;         // SAVE
};
image_enables_t image_enables(std::uint64_t target, std::uint64_t grid, std::uint64_t paper, bool path_empty);

// The chosen path with the target's extension ("pdf", "png", "py").
std::filesystem::path with_extension(std::filesystem::path path, std::string_view extension);

// The script dialog's proposed name: "script <now>.py" for a backup,
// "template <now>.py" otherwise.
std::string script_default_name(bool backup, std::string_view now);

// Not copied: the buttons' actions hold the dialog's address.
class PopUpImage {
 public:
  PopUpImage();
  PopUpImage(const PopUpImage&) = delete;
  PopUpImage& operator=(const PopUpImage&) = delete;

  std::string id;
  widgets::Button select_file, cancel_button, save_button;
  widgets::ListBox grid, orientation, pages, paper, target;
  widgets::InputText path, columns_text, rows_text, height, width;
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;

  // The page's grid (each raised to at least 1) and the page area's size in
  // pixels into the fields; the popup opens on the next draw.
  void show(double columns, double rows, double area_width, double area_height);
  void draw(const gfx::gto_t& region);
  void on_dialog();
  void on_export();
  // What the dialog shows now, for plan_export.
  export_choice_t choice() const;

  bool is_open() const { return open_; }

 private:
  bool open_requested_ = false;
  bool open_ = false;
};

class PopUpScript {
 public:
  PopUpScript();
  PopUpScript(const PopUpScript&) = delete;
  PopUpScript& operator=(const PopUpScript&) = delete;

  std::string id;
  widgets::Button select_file, cancel_button, save_button;
  widgets::InputText path;
  widgets::Switch all_pages, details, backup;

  void show();
  // The popup, per frame; SAVE runs save and closes it.
  void on_export(const gfx::gto_t& region);
  void on_dialog();
  // The workspace script at PATH: all pages or the current one.
  void save();

  bool is_open() const { return open_; }

 private:
  bool open_requested_ = false;
  bool open_ = false;
};

}  // namespace selkar::tb4
