#pragma once
// The window's icon: PNGs of 16, 32, 48 and 256 pixels compiled into the
// library, decoded once and handed to the window manager (_NET_WM_ICON).
namespace selkar::window_icon {

// Sets the icon on the platform window; a picture that does not decode is
// left out (logged), nothing else happens.
void apply();

// How many of the embedded pictures decode (tests).
int decodable();

}  // namespace selkar::window_icon
