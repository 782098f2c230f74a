// xcapture: the screen of the X display in $DISPLAY, for the window tests.
//   xcapture FILE.png          writes the root window as a PNG
//   xcapture --probe X Y       prints the pixel at (X, Y) of the root window as rrggbb
//   xcapture --probe X Y FILE  prints the pixel at (X, Y) of a PNG file as rrggbb
//   xcapture --ppm FILE.png OUT.ppm  converts a PNG into a binary PPM for scripts
//   xcapture --count X Y W H RRGGBB TOL [FILE]
//                              prints how many pixels of the rectangle lie within TOL
//                              of the colour in every channel (screen, or a PNG file)
//   xcapture --turns WINDOW N SECONDS
//                              pings the window N times, one after another, and waits
//                              for each answer; see turns_main
// Exit status 0 on success, 1 on a usage or file error, 2 without a display, 3
// when the window does not answer in time.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/ui/window_ping.h"

namespace {

namespace ping = ombrix::test::ping;

struct surface_deleter_t {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using surface_t = std::unique_ptr<cairo_surface_t, surface_deleter_t>;

struct display_deleter_t {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using display_t = std::unique_ptr<Display, display_deleter_t>;

int usage() {
  std::fputs("usage: xcapture FILE.png | xcapture --probe X Y [FILE.png] | xcapture --ppm FILE.png OUT.ppm | "
             "xcapture --count X Y W H RRGGBB TOL [FILE] | xcapture --turns WINDOW N SECONDS\n",
             stderr);
  return 1;
}

bool parse_int(const char* text, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed > 1 << 20) return false;
  value = static_cast<int>(parsed);
  return true;
}

// The root window copied into an image surface, so probes and files read the
// same pixels.
surface_t grab_root(Display* display) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  surface_t source(cairo_xlib_surface_create(display, root, DefaultVisual(display, screen), width, height));
  surface_t image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_t* cr = cairo_create(image.get());
  cairo_set_source_surface(cr, source.get(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());
  return image;
}

int print_pixel(cairo_surface_t* image, int x, int y) {
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "xcapture: %s\n", cairo_status_to_string(cairo_surface_status(image)));
    return 1;
  }
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  if (x >= width || y >= height) {
    std::fprintf(stderr, "xcapture: (%d, %d) lies outside the %dx%d image\n", x, y, width, height);
    return 1;
  }
  const unsigned char* row =
      cairo_image_surface_get_data(image) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(image);
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
  std::printf("%06x\n", pixel & 0xffffffu);
  return 0;
}

// The image as a binary PPM (P6), row by row from the top.
int write_ppm(cairo_surface_t* image, const char* path) {
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "xcapture: %s\n", cairo_status_to_string(cairo_surface_status(image)));
    return 1;
  }
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "xcapture: cannot write '%s'\n", path);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4,
                  sizeof pixel);
      const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
      std::fwrite(rgb, 1, sizeof rgb, out);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// The pixels of the rectangle (clipped to the image) near `colour`.
int print_count(cairo_surface_t* image, int x, int y, int w, int h, std::uint32_t colour, int tolerance) {
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "xcapture: %s\n", cairo_status_to_string(cairo_surface_status(image)));
    return 1;
  }
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  long count = 0;
  for (int row = y; row < y + h && row < height; ++row) {
    for (int col = x; col < x + w && col < width; ++col) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(row) * stride + static_cast<std::ptrdiff_t>(col) * 4,
                  sizeof pixel);
      bool near = true;
      for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((pixel >> shift) & 0xffu);
        const int b = static_cast<int>((colour >> shift) & 0xffu);
        near = near && a - b <= tolerance && b - a <= tolerance;
      }
      count += near ? 1 : 0;
    }
  }
  std::printf("%ld\n", count);
  return 0;
}

int count_main(int argc, char** argv) {
  int x = 0, y = 0, w = 0, h = 0, tolerance = 0;
  if ((argc != 8 && argc != 9) || !parse_int(argv[2], x) || !parse_int(argv[3], y) || !parse_int(argv[4], w) ||
      !parse_int(argv[5], h) || !parse_int(argv[7], tolerance) || std::strlen(argv[6]) != 6)
    return usage();
  const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 16));
  if (argc == 9) {
    surface_t image(cairo_image_surface_create_from_png(argv[8]));
    return print_count(image.get(), x, y, w, h, colour, tolerance);
  }
  display_t display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("xcapture: cannot open the display in $DISPLAY\n", stderr);
    return 2;
  }
  surface_t image = grab_root(display.get());
  return print_count(image.get(), x, y, w, h, colour, tolerance);
}

bool window_gone = false;

int note_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow) window_gone = true;
  return 0;
}

// A GLFW window answers _NET_WM_PING while it polls its events, which the
// program does at the start of every turn of its main loop, after the input
// sent before the ping. Each answer waited for before the next ping is sent
// marks one more turn, so N answers mean the frames of the N - 2 turns after
// the input have been drawn.
int turns_main(int argc, char** argv) {
  int turns = 0, seconds = 0;
  if (argc != 5 || !parse_int(argv[3], turns) || !parse_int(argv[4], seconds)) return usage();
  char* end = nullptr;
  const unsigned long id = std::strtoul(argv[2], &end, 0);
  if (end == argv[2] || *end != '\0' || id == 0) return usage();
  const auto window = static_cast<Window>(id);
  display_t display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("xcapture: cannot open the display in $DISPLAY\n", stderr);
    return 2;
  }
  Display* d = display.get();
  XSetErrorHandler(note_error);
  // The window sends its answer to the root window for its substructure.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  const ping::atoms_t atoms = ping::atoms(d);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (int i = 0; i < turns; ++i) {
    const long tag = ping::tag_of(i + 1);
    ping::send(d, window, atoms, tag);
    if (window_gone) {
      std::fprintf(stderr, "xcapture: no window 0x%lx\n", id);
      return 1;
    }
    if (!ping::wait_answer(d, atoms, tag, deadline, std::chrono::seconds(seconds), [] { return false; })) {
      std::fprintf(stderr, "xcapture: window 0x%lx answered %d of %d pings within %d s\n", id, i, turns, seconds);
      return 3;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--count") == 0) return count_main(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--turns") == 0) return turns_main(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--ppm") == 0) {
    if (argc != 4) return usage();
    surface_t image(cairo_image_surface_create_from_png(argv[2]));
    return write_ppm(image.get(), argv[3]);
  }
  const bool probe = argc >= 2 && std::strcmp(argv[1], "--probe") == 0;
  if (probe ? (argc != 4 && argc != 5) : argc != 2) return usage();
  int x = 0;
  int y = 0;
  if (probe && (!parse_int(argv[2], x) || !parse_int(argv[3], y))) return usage();
  if (probe && argc == 5) {
    surface_t image(cairo_image_surface_create_from_png(argv[4]));
    return print_pixel(image.get(), x, y);
  }
  display_t display(XOpenDisplay(nullptr));
  if (!display) {
    std::fputs("xcapture: cannot open the display in $DISPLAY\n", stderr);
    return 2;
  }
  surface_t image = grab_root(display.get());
  if (probe) return print_pixel(image.get(), x, y);
  const cairo_status_t status = cairo_surface_write_to_png(image.get(), argv[1]);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "xcapture: cannot write '%s': %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
