#include "ui/charts/painter_png.h"

#include <cairo.h>

#include <string>

#include "ui/charts/output_file.h"
#include "ui/charts/painter_rules.h"

namespace selkar::gfx {

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PainterPNG::PainterPNG(const std::filesystem::path& path, double width, double height)
    : PainterCairo(width, height), path_(path), base_(path) {
  start_page();
}

PainterPNG::~PainterPNG() {
  if (finished_ || failed_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // Logged when the error was made; a destructor cannot report it further.
  }
}

void PainterPNG::start_page() {
  attach(image_surface(surface_width_, surface_height_, path_), 1.0, path_);
  finished_ = false;
}

void PainterPNG::new_page() {
  if (failed_) return;
  finish();
  counter_ += 1;
  path_ = png_page_path(base_, counter_);
  start_page();
}

void PainterPNG::finish() {
  if (finished_ || failed_) return;
  failed_ = true;  // until the file is written
  stamp();
  check(path_);
  cairo_surface_flush(surface_);
  // Encoded in memory first, so the file is only made when there is a whole image.
  std::string png;
  const auto status = cairo_surface_write_to_png_stream(surface_, append, &png);
  if (status != CAIRO_STATUS_SUCCESS) throw output_error_t(path_, cairo_status_to_string(status));
  OutputFile file(path_);
  file.write(png.data(), png.size());
  file.close();
  failed_ = false;
  finished_ = true;
}

}  // namespace selkar::gfx
