#pragma once
// Copy and paste of blocks as model JSON text (model_json.h) through the
// clipboard: the canvas keys Ctrl+C and Ctrl+V, the block menu's "Copy" and
// the file panel's COPY and PASTE. The text goes through ImGui's clipboard
// (GLFW's X11 clipboard in the window) unless a test installs another.
//
//   save(view)  the block and its descendants; a subsystem also brings the
//               links whose two ends were copied
//   save()      every block, every link and the model parameters
//   load(x, y)  new ids, the group's top-left corner at (x, y) of the
//               subsystem shown, unique names, then the links
//
// Main thread only.
namespace selkar::widgets {
class Clipboard;
}  // namespace selkar::widgets

namespace selkar::tb3 {

class ViewBlock;

namespace clipboard {

// Puts the whole model on the clipboard ("Copied to the clipboard.").
void save();
// Puts one block with its descendants on the clipboard; nothing for null.
void save(ViewBlock* view);
// Pastes the clipboard's blocks into the subsystem shown with their common
// top-left corner at (x, y) in canvas units.
void load(float x, float y);

// The clipboard in use (not owned; null: ImGui's again).
void set_clipboard(widgets::Clipboard* clipboard);

}  // namespace clipboard
}  // namespace selkar::tb3
