#pragma once
// One page as an image on the clipboard: drawn on a 32-bit ARGB image surface
// of (int)width x (int)height pixels, stamped, encoded as PNG and handed to
// the platform clipboard as image/png.
//
//   new_page    nothing (the clipboard holds one image)
//   finish      nothing
//   copy        stamp, encode, put on the clipboard; once
//   destructor  copy unless it ran; release
#include <string>

#include "platform/clipboard/clipboard.h"
#include "ui/charts/painter_cairo.h"

namespace selkar::gfx {

class PainterClip final : public PainterCairo {
 public:
  // Throws output_error_t for a side outside 1..32767 pixels.
  PainterClip(double width, double height);
  ~PainterClip() override;

  void new_page() override {}
  void finish() override {}

  // Puts the page on the clipboard (later calls return the first result).
  // Without a display the clipboard is left as it was.
  ombrix::clipboard::copy_status_t copy();

  // The page as PNG bytes, stamped; empty when cairo failed.
  std::string encode();

 private:
  bool copied_ = false;
  ombrix::clipboard::copy_status_t status_ = ombrix::clipboard::copy_status_t::failed;
};

}  // namespace selkar::gfx
