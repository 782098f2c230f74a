#pragma once
// Printed pages read back for tests: PNG files decoded by stb_image (not by
// cairo, which wrote them), PDF files through poppler's pdfinfo and pdftotext.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ombrix::test {

struct pixel_t {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  bool operator==(const pixel_t&) const = default;
};

struct png_image_t {
  int width = 0;
  int height = 0;
  std::vector<pixel_t> pixels;  // rows top to bottom

  const pixel_t& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Pixels of the rectangle [x0, x1) x [y0, y1) that differ from `colour`.
  int count_not(const pixel_t& colour, int x0, int y0, int x1, int y1) const;
};

// Throws std::runtime_error when the file is missing or not a PNG.
png_image_t read_png(const std::filesystem::path& path);

// A colour of 0..1 channels as 8-bit, rounded.
pixel_t pixel_of(float r, float g, float b, float a = 1.0f);

// pdfinfo's "Key: value" lines; throws std::runtime_error when pdfinfo fails.
std::map<std::string, std::string> pdf_info(const std::filesystem::path& path);

// pdftotext of one page (1-based), or of all pages when page is 0.
std::string pdf_text(const std::filesystem::path& path, int page = 0);

}  // namespace ombrix::test
