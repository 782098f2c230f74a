#pragma once
// The Python input box under the centre area: a one-line field whose Enter
// runs the line as a recorded job (a pasted block of lines runs whole, as
// one job), with the arrow keys walking the history of submitted lines, and a row of buttons that run a chosen script file or one
// of the user's quick-function scripts.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/gfx.h"
#include "ui/shell/button.h"
#include "ui/shell/text_fields.h"

namespace selkar::tb4 {

// The two calls into the shell's Python bridge; tests replace them.
struct python_bridge_t {
  std::function<void(std::string_view text, bool record)> process_text;
  std::function<void(const std::filesystem::path& file)> process_file;
};

// Selkar's Python bridge (Python::process_text, Python::process_file).
python_bridge_t python_bridge();

// The quick-function scripts in `folder`: regular files whose full path ends
// in ".py" (case-sensitive), sorted by name (directory order is not stable).
// Nothing when the folder is missing or cannot be listed.
std::vector<std::filesystem::path> list_quick_scripts(const std::filesystem::path& folder);

// A paste holding line ends, as the input box runs it (CR LF and CR read as
// LF); nothing for a paste of one line, which the field takes itself.
std::optional<std::string> pasted_block(const char* clipboard);

class Input {
 public:
  // The line being typed (text), the arrow keys' position (index) and the
  // submitted non-empty lines, oldest first (entries): the field's callback
  // works on this record directly.
  widgets::history_t line;
  widgets::Button run_file;
  std::vector<widgets::Button> quick;
  python_bridge_t bridge = python_bridge();

  // Sets up the Run Python File button and one button per quick script of
  // `folder` (trenka::sys::quick_path() at start-up).
  void build_quick_menu(const std::filesystem::path& folder);
  // The field alone, `width` pixels wide.
  void draw(float width);
  // The whole input panel: a bordered child window "Input" over `region`
  // with, when it is wider than 150 pixels, the button row and the field.
  void draw_panel(const gfx::gto_t& region);
  // Runs the line: a job also for an empty line; a non-empty one goes to the
  // history and the field empties.
  void submit();
  // Runs a pasted block of lines as one recorded job, one history entry; the
  // field keeps its text.
  void submit_block(const std::string& text);
  // Appends a dropped tree node's name.
  void on_drop_node(std::string_view name);

  // Not drawn this frame: no longer the focused text field.
  void release_focus();

  void on_run_file();
  void on_run_quick(std::uint64_t index);

 private:
  bool focused_ = false;
};

}  // namespace selkar::tb4
