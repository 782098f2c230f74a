/*
 * Decodes PNG files into RGBA pixel grids and reads PDF files back through poppler's command-line
 * tools, so tests can check printed output without the library that wrote it. read_png and
 * pixel_of give values that compare directly through png_image_t::at and count_not. pdf_info and
 * pdf_text both go through run_tool, which turns a failed start or a nonzero exit into an
 * exception carrying the tool's output.
 */
#include "tests/support/page_readback.h"

#include <stb_image.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/os/child_process.h"

namespace ombrix::test {

// The bounds are clamped to the image, so a rectangle reaching past an edge counts only its inside
// pixels, and an empty or wholly outside rectangle gives 0.
int png_image_t::count_not(const pixel_t& colour, int x0, int y0, int x1, int y1) const {
  int count = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) count += at(x, y) == colour ? 0 : 1;
  return count;
}

png_image_t read_png(const std::filesystem::path& path) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // Asking stbi_load for 4 channels makes it expand grey or RGB files to RGBA, so every pixel is
  // four bytes whatever `channels` reports; the deleter also frees the buffer when the loop below
  // throws.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(path.c_str(), &width, &height, &channels, 4),
                                                 stbi_image_free);
  if (!data) throw std::runtime_error("cannot read the PNG " + path.string());
  png_image_t image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const stbi_uc* p = data.get() + 4 * i;
    image.pixels[i] = {p[0], p[1], p[2], p[3]};
  }
  return image;
}

pixel_t pixel_of(float r, float g, float b, float a) {
  // Rounds to nearest rather than truncating: 0.5 gives lround(127.5) = 128, and 1.0 gives 255.
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
  return {byte(r), byte(g), byte(b), byte(a)};
}

namespace {

std::string run_tool(const char* tool, const std::vector<std::string>& args) {
  const auto result = os::run_and_collect(tool, args);
  if (result.failed_step != nullptr || result.status != 0)
    throw std::runtime_error(std::string(tool) + " failed (is poppler-utils installed?): " + result.output);
  return result.output;
}

}  // namespace

std::map<std::string, std::string> pdf_info(const std::filesystem::path& path) {
  std::map<std::string, std::string> info;
  const std::string text = run_tool("pdfinfo", {path.string()});
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      // Spaces after the colon are skipped, so "Pages:     3" maps "Pages" to "3"; a key with
      // nothing after its colon maps to "".
      const auto value = line.find_first_not_of(' ', colon + 1);
      info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    start = end + 1;
  }
  return info;
}

std::string pdf_text(const std::filesystem::path& path, int page) {
  std::vector<std::string> args;
  // pdftotext's -f and -l name the first and last page, both set to `page`; the trailing "-" sends
  // the text to standard output, which run_tool returns.
  if (page > 0) args = {"-f", std::to_string(page), "-l", std::to_string(page)};
  args.push_back(path.string());
  args.push_back("-");
  return run_tool("pdftotext", args);
}

}  // namespace ombrix::test
