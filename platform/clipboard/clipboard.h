#pragma once
// Clipboard text for data pasted into the module, read from the X11 clipboard
// by running xclip ("/usr/bin/xclip -o -selection clipboard", a fixed argument
// vector, no shell) with a time limit.
//
// Images go the other way: a PNG handed to xclip ("/usr/bin/xclip -selection
// clipboard -t image/png -i"), which takes the selection and keeps serving it
// from a process of its own until another program (or the next copy) takes it.
//
// Leaves out: writing text, reading images, targets other than text and
// image/png, Wayland without its X11 layer, and waiting on a clipboard owner
// that answers after the time limit (that reads as no clipboard). Tests set
// the text with inject_text instead of owning an X11 selection.
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::clipboard {

enum class status_t {
  ok,            // text holds the clipboard's text
  no_clipboard,  // no display, no xclip, or no answer in time
  no_text,       // the clipboard holds no text
};

struct text_t {
  status_t status = status_t::no_clipboard;
  std::string text;
};

// The clipboard's text now (or the injected one).
text_t read_text();

enum class copy_status_t {
  copied,        // the clipboard now offers the image as image/png
  no_clipboard,  // no display: the clipboard is left as it was
  failed,        // xclip could not be started, refused the image or did not finish in time
};

// Puts the PNG bytes on the clipboard as image/png; the first xclip exits once
// it has read them and is reaped here.
copy_status_t write_png(std::string_view png);

// Test hook: while set, read_text returns this instead of asking X11.
void inject_text(std::optional<text_t> value);

}  // namespace ombrix::clipboard
