// The server that run_on_xvfb.sh gives each window test: a display of its own
// with a 1920x1080 TrueColor screen and a black root.
// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <memory>

namespace {

struct display_deleter_t {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using display_t = std::unique_ptr<Display, display_deleter_t>;

display_t open_display() { return display_t(XOpenDisplay(nullptr)); }

}  // namespace

TEST(XvfbDisplay, ScreenIsFullHdTrueColour) {
  display_t display = open_display();
  ASSERT_TRUE(display) << "no display in $DISPLAY";
  const int screen = DefaultScreen(display.get());
  EXPECT_EQ(DisplayWidth(display.get(), screen), 1920);
  EXPECT_EQ(DisplayHeight(display.get(), screen), 1080);
  XVisualInfo info;
  EXPECT_NE(XMatchVisualInfo(display.get(), screen, 24, TrueColor, &info), 0);
}

TEST(XvfbDisplay, RootStartsBlackAndHoldsNoWindows) {
  display_t display = open_display();
  ASSERT_TRUE(display);
  const Window root = DefaultRootWindow(display.get());
  XImage* image = XGetImage(display.get(), root, 960, 540, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 0, 0) & 0xffffffu, 0u);
  XDestroyImage(image);
  Window parent = 0;
  Window root_back = 0;
  Window* children = nullptr;
  unsigned count = 0;
  ASSERT_NE(XQueryTree(display.get(), root, &root_back, &parent, &children, &count), 0);
  if (children != nullptr) XFree(children);
  EXPECT_EQ(count, 0u) << "another test's windows share this server";
}
