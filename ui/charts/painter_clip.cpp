/*
 * Puts one page on the clipboard. The constructor attaches an image surface at scale 1 to the
 * drawing surface. copy stamps, encodes to PNG and writes it once, keeping the status for later
 * calls. The destructor calls copy, so a page still reaches the clipboard if copy was never
 * called.
 */
#include "ui/charts/painter_clip.h"

#include <cairo.h>

#include "ui/charts/output_file.h"

namespace selkar::gfx {

namespace {

// Shown in errors about the image: it has no file.
const char* const clipboard_name = "clipboard";

// cairo's PNG write callback. It appends each chunk to the std::string passed as the closure and
// always reports success.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PainterClip::PainterClip(double width, double height) : PainterCairo(width, height) {
  attach(image_surface(width, height, clipboard_name), 1.0, clipboard_name);
}

PainterClip::~PainterClip() { copy(); }

std::string PainterClip::encode() {
  if (surface_ == nullptr) return {};
  stamp();
  // The stamp is drawn first, so an error it leaves on the context also yields empty bytes.
  if (!failure().empty()) return {};
  cairo_surface_flush(surface_);
  std::string png;
  if (cairo_surface_write_to_png_stream(surface_, append, &png) != CAIRO_STATUS_SUCCESS) return {};
  return png;
}

ombrix::clipboard::copy_status_t PainterClip::copy() {
  if (copied_) return status_;
  copied_ = true;
  const std::string png = encode();
  status_ = png.empty() ? ombrix::clipboard::copy_status_t::failed : ombrix::clipboard::write_png(png);
  // The surface is freed right after copying, so a later encode returns empty.
  release();
  return status_;
}

}  // namespace selkar::gfx
