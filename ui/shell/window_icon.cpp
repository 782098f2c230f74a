/*
 * Decodes the four icon pictures embedded in the program with stb_image and hands those that
 * decode to GLFW as the window's icon set. Each decoded buffer sits in a unique_ptr freed with
 * stbi_image_free, and the GLFWimage list points into those buffers only for the one call.
 * decodable runs the same decoding and only counts the results.
 */
#include "ui/shell/window_icon.h"

#include <GLFW/glfw3.h>
#include <stb/stb_image.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/services/log.h"
#include "ui/shell/platform.h"

namespace selkar::resources {
extern const unsigned char icon_16_data[];
extern const std::size_t icon_16_size;
extern const unsigned char icon_32_data[];
extern const std::size_t icon_32_size;
extern const unsigned char icon_48_data[];
extern const std::size_t icon_48_size;
extern const unsigned char icon_256_data[];
extern const std::size_t icon_256_size;
}  // namespace selkar::resources

namespace selkar::window_icon {
namespace {

struct embedded_t {
  const unsigned char* data;
  std::size_t size;
};

// Listed smallest first; the order is kept in the images passed to GLFW.
const std::array<embedded_t, 4> pictures = {{
    {resources::icon_16_data, resources::icon_16_size},
    {resources::icon_32_data, resources::icon_32_size},
    {resources::icon_48_data, resources::icon_48_size},
    {resources::icon_256_data, resources::icon_256_size},
}};

struct pixels_t {
  // stb's buffers must be released with stbi_image_free, so it is the deleter.
  std::unique_ptr<unsigned char, void (*)(void*)> rgba{nullptr, stbi_image_free};
  int width = 0;
  int height = 0;
};

std::vector<pixels_t> decode_all() {
  std::vector<pixels_t> out;
  for (const embedded_t& p : pictures) {
    pixels_t px;
    int channels = 0;
    // Asking for 4 channels gives RGBA whatever the source holds; channels receives the file's own
    // count, which is not used.
    px.rgba.reset(stbi_load_from_memory(p.data, static_cast<int>(p.size), &px.width, &px.height, &channels, 4));
    if (px.rgba == nullptr) {
      trenka::log::write_format(trenka::log::warn, "Window icon of {:d} bytes does not decode: {:s}", p.size,
                                stbi_failure_reason());
      // A picture that fails is only logged and skipped, so the others can still make an icon.
      continue;
    }
    out.push_back(std::move(px));
  }
  return out;
}

}  // namespace

void apply() {
  if (Platform::window == nullptr) return;
  const std::vector<pixels_t> decoded = decode_all();
  std::vector<GLFWimage> images;
  // The images point into decoded's buffers, which live until the end of this function; GLFW
  // copies the pixels during the call.
  for (const pixels_t& px : decoded) images.push_back({px.width, px.height, px.rgba.get()});
  // With no picture decoded the window's icon is left unchanged.
  if (!images.empty()) glfwSetWindowIcon(Platform::window, static_cast<int>(images.size()), images.data());
}

// Decodes all pictures again on each call.
int decodable() { return static_cast<int>(decode_all().size()); }

}  // namespace selkar::window_icon
