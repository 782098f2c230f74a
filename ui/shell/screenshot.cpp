/*
 * Captures the rendered window into image files. request queues a path and raises the redraw
 * budget so that a frame renders. after_render, called between Render and the swap, takes the
 * whole queue and reads the back buffer once. It flips the rows to top-first and makes every pixel
 * opaque, then writes each file with the encoder Messenger::encoder_for picks for it. Each outcome
 * becomes a done or fail message on the status bar, and exceptions are also logged.
 */
#include "ui/shell/screenshot.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <stb/stb_image_write.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/services/log.h"
#include "ui/shell/messenger.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"

namespace selkar::screenshot {

namespace {

constexpr int channels = 4;
constexpr int jpeg_quality = 90;
constexpr unsigned char opaque = 255;

// Every request waits here, oldest first, for the next rendered frame.
std::vector<std::filesystem::path>& requested() {
  // A function-local static, so the queue exists on first use. It has no lock; only the main
  // thread may touch it.
  static std::vector<std::filesystem::path> paths;
  return paths;
}

// The client area of the back buffer, top row first and opaque.
std::vector<unsigned char> read_back_buffer(int& width, int& height) {
  glfwGetFramebufferSize(Platform::window, &width, &height);
  if (width <= 0 || height <= 0) throw std::runtime_error("The window has no client area");
  const auto row = static_cast<std::size_t>(width) * channels;
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up; the files want the top row first.
  std::vector<unsigned char> image(pixels.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&image[row * static_cast<std::size_t>(y)], &pixels[row * static_cast<std::size_t>(height - 1 - y)],
                row);
  // Sets every fourth byte, starting at index 3, to 255, so translucent framebuffer pixels are
  // written fully opaque.
  for (std::size_t i = channels - 1; i < image.size(); i += channels) image[i] = opaque;
  return image;
}

}  // namespace

void request(const std::filesystem::path& path) {
  requested().push_back(path);
  raise_frames_2();
}

bool pending() { return !requested().empty(); }

bool write_image(const std::filesystem::path& path, int encoder, int width, int height, const unsigned char* rgba) {
  const std::string name = path.string();
  // Example: a 1920-pixel-wide image has a stride of 7680 bytes. JPEG is written at quality 90 and
  // BMP takes no stride. An unknown encoder returns false, which after_render reports like a
  // failed write.
  const int stride = width * channels;
  switch (encoder) {
    case 0:
      return stbi_write_png(name.c_str(), width, height, channels, rgba, stride) != 0;
    case 1:
      return stbi_write_jpg(name.c_str(), width, height, channels, rgba, jpeg_quality) != 0;
    case 2:
      return stbi_write_bmp(name.c_str(), width, height, channels, rgba) != 0;
    default:
      return false;
  }
}

void after_render() {
  if (requested().empty()) return;
  // The moved-from vector is cleared explicitly, so the queue is known to be empty before any file
  // is written.
  const std::vector<std::filesystem::path> paths = std::move(requested());
  requested().clear();
  // Requests made in one frame see the same window: one read serves them all,
  // each written and reported in the order asked.
  std::vector<unsigned char> image;
  int width = 0, height = 0;
  try {
    image = read_back_buffer(width, height);
  } catch (const std::exception& e) {
    trenka::log::write(trenka::log::error, e.what());
    // Posts one failure per request, so the status bar gets as many reports as captures were asked
    // for.
    for (std::size_t i = 0; i < paths.size(); ++i) Status::show_text_fail("Error capturing screenshot.");
    return;
  }
  for (const std::filesystem::path& path : paths) {
    try {
      if (!write_image(path, Messenger::encoder_for(path), width, height, image.data())) {
        Status::show_text_fail("Error saving screenshot to file.");
        continue;
      }
      Status::show_text_done("Screenshot saved to " + path.string() + ".");
    } catch (const std::exception& e) {
      trenka::log::write(trenka::log::error, e.what());
      Status::show_text_fail("Error capturing screenshot.");
    }
  }
}

}  // namespace selkar::screenshot
