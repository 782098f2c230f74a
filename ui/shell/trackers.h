#pragma once
// Trackers that raise the redraw budget exactly when a widget's look changes,
// called right after the item they watch, and the tooltip every widget shows.
#include <string_view>

namespace selkar::widgets {

// Item hover: entering sets the budget to 100 and returns true; leaving
// raises it to at least 2.
bool track_hover(bool &hovered);
// The current window (or a child) hovered: both changes raise to at least 2;
// true on entering.
bool track_window_hover(bool &hovered);
// The last item being ImGui's active item: gaining it makes `field` the
// platform's focused field; losing it clears that (when it is still `field`)
// and sets the budget to 100; keeping it while the mouse drags a selection
// raises to at least 2.
void track_focus(bool &focused, const void *field);
// A field that is no longer drawn (its view or panel closed) gives up the
// focus it held, so the caret no longer keeps frames coming.
void drop_focus(bool &focused, const void *field);

// The text as a tooltip (text family, padding of two gaps) when hovered and
// not empty.
void tooltip(bool hovered, std::string_view text);

// A note under a widget: text family at font_text, colour ResizeGripActive,
// wrapped at the window's edge.
void wrapped_note(std::string_view text);

}  // namespace selkar::widgets
