#pragma once
// The script editor of the data workspace (centre view 0): the text editor
// widget with Python colouring, loaded from and saved to files, and run as a
// whole as an unrecorded Python job.
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/charts/gfx.h"
#include "ui/workspace/python_input.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::tb4 {

// A file's text as the editor loads it: every line, whatever its line end
// (LF, CRLF or CR, as the first one in the file), followed by "\n".
std::string editor_text_of(std::string_view bytes);

class Editor : public widgets::TextEditor {
 public:
  python_bridge_t bridge = python_bridge();

  // Python colouring, whitespace not shown.
  void initialize();
  // Replaces the text with the file's; std::runtime_error with the system's
  // text when the file cannot be read.
  void load(const std::filesystem::path& path);
  // The same as one undoable step of the editor's history (a dropped file):
  // the steps before it stay. A file that cannot be read changes nothing.
  void load_dropped(const std::filesystem::path& path);
  // The whole text with LF line ends. Written beside the file and renamed over
  // it, so a failed save leaves the old file whole; std::runtime_error then.
  void save(const std::filesystem::path& path) const;
  // The whole text as an unrecorded Python job.
  void run();
  // The whole text.
  std::string whole_text() const;
  // One frame of the editor over `region`; while it has the keyboard focus it
  // is the focused text field and files dropped on the window load into it,
  // each as one undoable step.
  void draw(const gfx::gto_t& region);
  // Not drawn this frame: no longer the focused text field.
  void release_focus();

 private:
  bool registered_ = false;
};

}  // namespace selkar::tb4
