/*
 * Opens each font file once as a FreeType face, wraps it in a cairo face and keeps it in a
 * process-wide map keyed by file name, so every later request for the same file returns the same
 * pointer. The FreeType library is started lazily on the first cache miss, under the same mutex
 * that guards the map. Each cairo face owns its FreeType face through a user-data destroy
 * callback, so the two are released together. The font options are built once in a function-local
 * static and never freed.
 */
#include "ui/charts/cairo_fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <string>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "ui/shell/fonts.h"

namespace selkar::gfx {

namespace {

// Faces by file, made once; a file that a test points elsewhere gets its own.
struct face_cache_t {
  // Held for the whole lookup-or-create in face_of, so two threads asking for the same new file
  // cannot both open it.
  std::mutex mutex;
  // Made on the first miss; put back to null after a failed start so a later call tries again.
  FT_Library library = nullptr;
  std::map<std::string, cairo_font_face_t*> faces;
};

face_cache_t& face_cache() {
  static face_cache_t cache;
  return cache;
}

// Only the address of this key matters: cairo tells user-data entries apart by the key's address.
const cairo_user_data_key_t ft_face_key{};

void done_face(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

cairo_font_face_t* face_of(const std::string& file) {
  auto& cache = face_cache();
  std::lock_guard lock(cache.mutex);
  if (const auto found = cache.faces.find(file); found != cache.faces.end()) return found->second;
  if (cache.library == nullptr && FT_Init_FreeType(&cache.library) != 0) {
    cache.library = nullptr;
    throw trenka::exc::error_t("Error initialising FreeType for the page fonts");
  }
  FT_Face face = nullptr;
  if (FT_New_Face(cache.library, file.c_str(), 0, &face) != 0)
    throw trenka::exc::error_t(trenka::format("Required system font is missing: {:s}", file));
  cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
  // cairo keeps the FreeType face until its own face goes.
  if (cairo_font_face_set_user_data(cairo_face, &ft_face_key, face, done_face) != CAIRO_STATUS_SUCCESS) {
    // If attaching fails, the destroy callback is not in place, so both faces are released here by
    // hand before throwing.
    cairo_font_face_destroy(cairo_face);
    FT_Done_Face(face);
    throw trenka::exc::error_t(trenka::format("Error handing the font {:s} to cairo", file));
  }
  // Only faces that were made in full enter the map, so a file that fails throws again on every
  // call.
  cache.faces.emplace(file, cairo_face);
  return cairo_face;
}

}  // namespace

cairo_font_face_t* cairo_text_face() { return face_of(Fonts::text_file); }

cairo_font_face_t* cairo_mono_face() { return face_of(Fonts::mono_file); }

const cairo_font_options_t* cairo_page_font_options() {
  // The lambda runs once under C++'s static initialisation, and the options are shared by every
  // caller.
  static const cairo_font_options_t* options = [] {
    cairo_font_options_t* made = cairo_font_options_create();
    cairo_font_options_set_antialias(made, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(made, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_font_options_set_hint_style(made, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(made, CAIRO_HINT_METRICS_OFF);
    return made;
  }();
  return options;
}

}  // namespace selkar::gfx
