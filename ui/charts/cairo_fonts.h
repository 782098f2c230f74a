#pragma once
// The cairo painters' fonts: the window's DejaVu files, each opened once as
// one FreeType face, handed to cairo through cairo-ft and shared by every
// painter; never a family name. Fixed font options make the same page give
// the same pixels on every run.
#include <cairo.h>

namespace selkar::gfx {

// The proportional (text) face and the monospace face from the files named by
// `selkar::Fonts`. Throws trenka::exc::error_t naming a file that FreeType
// cannot open. The faces live as long as the process; callers do not destroy them.
cairo_font_face_t* cairo_text_face();
cairo_font_face_t* cairo_mono_face();

// Grey antialiasing, no hinting, unhinted metrics.
const cairo_font_options_t* cairo_page_font_options();

}  // namespace selkar::gfx
