#pragma once
// Clipboard text for data pasted into the module, read from the X11 clipboard
// by running xclip ("/usr/bin/xclip -o -selection clipboard", a fixed argument
// vector, no shell) with a time limit.
//
// Leaves out: writing the clipboard, images and other targets than text,
// Wayland without its X11 layer, and waiting on a clipboard owner that answers
// after the time limit (that reads as no clipboard). Tests set the text with
// inject_text instead of owning an X11 selection.
#include <optional>
#include <string>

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

// Test hook: while set, read_text returns this instead of asking X11.
void inject_text(std::optional<text_t> value);

}  // namespace ombrix::clipboard
