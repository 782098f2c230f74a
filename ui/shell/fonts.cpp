/*
 * Loads the three font families into the ImGui atlas. initialize only checks that both system
 * files exist. build adds the fixed metric sizes, plus any size first asked for through push, then
 * rebuilds the atlas once. load reads a file, checks it with FreeType and hands a heap copy of it
 * to the atlas. push falls back to another font while a size has none. reset forgets every size
 * and every pending size for a new context.
 */
#include "ui/shell/fonts.h"

#include <backends/imgui_impl_opengl3.h>
#include <ft2build.h>
#include <imgui_freetype.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/services/format.h"
#include "base/services/log.h"
#include "ui/shell/icon_font_data.h"
#include "ui/shell/metrics.h"
#include "ui/shell/trace.h"

namespace selkar {

// The span points at the compiled-in bytes; load copies them once for each size it adds.
std::span<const unsigned char> Fonts::icon_data{resources::icon_font_data, resources::icon_font_size};

namespace {

constexpr std::size_t read_chunk = 64 * 1024;

// Latin-1, Δ, •, the superscripts ⁰ ⁴-⁹ ⁺ ⁻ and →.
constexpr ImWchar text_glyphs[] = {0x0020, 0x00FF, 0x0394, 0x0394, 0x2022, 0x2022, 0x2070,
                                   0x2070, 0x2074, 0x207B, 0x2192, 0x2192, 0};
// Pairs of first and last code points, ended by 0, the way ImGui reads glyph ranges.
constexpr ImWchar icon_glyphs[] = {0xA000, 0xA002, 0xE800, 0xE863, 0xF000, 0xF009, 0};

// The whole file, or nothing when it cannot be read (a folder, no access).
std::vector<unsigned char> read_all(const std::string& path) {
  // The deleter closes the file on every return; a failed fopen leaves it null.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return {};
  std::vector<unsigned char> bytes;
  unsigned char chunk[read_chunk];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // A read error partway through drops the bytes already read, and is_font then rejects the empty
  // result.
  if (std::ferror(file.get()) != 0) return {};
  return bytes;
}

// FreeType opens it as a face: anything else would fail the atlas build later.
bool is_font(const std::vector<unsigned char>& bytes) {
  if (bytes.empty()) return false;
  FT_Library library = nullptr;
  // Each check opens and frees its own FreeType library; the face is freed only when it was
  // opened.
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool ok = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// A copy in ImGui's heap: the atlas owns and frees it.
void* atlas_copy(const unsigned char* data, std::size_t size) {
  // IM_ALLOC is used so that the atlas can free the block itself; the vector it was copied from
  // dies when load returns.
  void* block = IM_ALLOC(size);
  std::memcpy(block, data, size);
  return block;
}

std::string_view file_name(std::string_view path) {
  // Either separator counts, so "/a/b/DejaVuSans.ttf" gives "DejaVuSans.ttf".
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

const std::string& file_of(int family) { return family == Fonts::mono ? Fonts::mono_file : Fonts::text_file; }

void rebuild_atlas() {
  ImGuiIO& io = ImGui::GetIO();
  // The GL texture is dropped and recreated only once the OpenGL back end holds its data.
  const bool renderer = io.BackendRendererUserData != nullptr;
  if (renderer) ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // A failed build is only logged; build still returns true.
  if (!io.Fonts->Build()) trenka::log::write(trenka::log::error, "Error building the font atlas");
  if (renderer) ImGui_ImplOpenGL3_CreateFontsTexture();
}

}  // namespace

const ImWchar* Fonts::text_ranges() { return text_glyphs; }
const ImWchar* Fonts::icon_ranges() { return icon_glyphs; }

void Fonts::initialize() {
  trace_method_t trace("Fonts", "initialize");
  for (const std::string* path : {&mono_file, &text_file}) {
    if (!std::filesystem::exists(*path)) {
      throw std::runtime_error(trenka::fmt_ns::format("Required system font is missing: {:s}", *path));
    }
  }
}

bool Fonts::build() {
  // Sizes pushed before they were built hold empty entries: free them to load.
  std::array<std::vector<float>, 3> early;
  // push leaves a null placeholder, and load would skip it because contains sees it. Erasing the
  // placeholders that are still null lets them load below; sizes that already have a font keep it.
  for (int f = 0; f < 3; ++f) {
    for (float size : pushed_early_[f]) {
      auto it = maps[f].find(size);
      if (it != maps[f].end() && it->second == nullptr) {
        maps[f].erase(it);
        early[f].push_back(size);
      }
    }
    pushed_early_[f].clear();
  }

  // load also returns true when the file was unreadable (a null entry), so a bad text_file still
  // leads to a rebuild.
  bool added = false;
  added |= load(mono, metrics::font_large, mono_file);
  added |= load(mono, metrics::font_text, mono_file);
  added |= load(icons, metrics::font_icon, {});
  added |= load(icons, metrics::font_icon_small, {});
  added |= load(text, metrics::font_title, text_file);
  added |= load(text, metrics::font_heading, text_file);
  added |= load(text, metrics::font_large, text_file);
  added |= load(text, metrics::font_text, text_file);
  added |= load(text, metrics::font_small, text_file);
  // A pushed size that matches a metric size was already loaded above, and load returns false for
  // it here.
  for (int f = 0; f < 3; ++f) {
    for (float size : early[f]) added |= load(f, size, file_of(f));
  }
  if (!added) return false;
  rebuild_atlas();
  return true;
}

bool Fonts::load(int family, float size, std::string_view file) {
  map_t& map = maps.at(family);
  // A null entry counts too, so a failed size is tried again only when a pushed placeholder for it
  // is cleared by build.
  if (map.contains(size)) return false;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;

  if (family == icons) {
    // No map entry is made here, so a later call tries the icon data again.
    if (icon_data.empty()) {
      trenka::log::write(trenka::log::error, "Error loading font from resource");
      return false;
    }
    ImFontConfig cfg;
    map[size] = atlas->AddFontFromMemoryTTF(atlas_copy(icon_data.data(), icon_data.size()),
                                            static_cast<int>(icon_data.size()), size, &cfg, icon_glyphs);
    return true;
  }

  const std::string path(file);
  std::vector<unsigned char> bytes = read_all(path);
  // The null entry marks the size as tried, and push falls back to another font for it.
  if (!is_font(bytes)) {
    trenka::log::write(trenka::log::error, "Could not load font file!");
    map[size] = nullptr;
    return true;
  }
  ImFontConfig cfg;
  const std::string name(file_name(path));
  // For example 16.0 gives "DejaVuSans.ttf, 16px"; snprintf cuts the name to fit the buffer.
  std::snprintf(cfg.Name, sizeof(cfg.Name), "%s, %.0fpx", name.c_str(), size);
  map[size] = atlas->AddFontFromMemoryTTF(atlas_copy(bytes.data(), bytes.size()), static_cast<int>(bytes.size()), size,
                                          &cfg, text_glyphs);
  return true;
}

void Fonts::push(int family, float size) {
  // A size never seen before gets a null entry and is remembered, so the next build loads it. For
  // example, push(text, 21) draws with the default font until build runs.
  auto [it, inserted] = maps.at(family).try_emplace(size, nullptr);
  if (inserted) pushed_early_[family].insert(size);
  ImFont* font = it->second;
  const ImGuiIO& io = ImGui::GetIO();
  // Falls back first to the default font, then to the first font in the atlas.
  if (font == nullptr) font = io.FontDefault;
  if (font == nullptr && io.Fonts->Fonts.Size > 0) font = io.Fonts->Fonts[0];
  ImGui::PushFont(font);
}

void Fonts::reset() {
  // Only the maps are cleared; the atlas fonts they pointed to belong to the caller.
  for (auto& m : maps) m.clear();
  for (auto& s : pushed_early_) s.clear();
}

}  // namespace selkar
