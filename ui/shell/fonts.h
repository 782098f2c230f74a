#pragma once
// The three font families of the window and their pixel sizes in the ImGui
// atlas: monospace and text from the system's DejaVu files, icons from the
// font compiled into the library. Each family maps a pixel size to its font;
// an entry may hold null (the file could not be read). The chart painter and
// the model canvas read the maps directly.
//
// Files are read by our own code and handed over with AddFontFromMemoryTTF,
// so an unreadable file is a log line and a null font, never an abort.
#include <imgui.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace selkar {

class Fonts {
 public:
  enum family_t : int { mono = 0, icons = 1, text = 2 };
  using map_t = std::unordered_map<float, ImFont*>;

  static inline std::array<map_t, 3> maps;

  // The two system files; tests point them elsewhere.
  static inline std::string mono_file = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  static inline std::string text_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The embedded icon font; empty gives "Error loading font from resource".
  static std::span<const unsigned char> icon_data;

  // Throws "Required system font is missing: {:s}" naming the first missing file.
  static void initialize();
  // Adds every metric size not yet in the atlas, and every size pushed before
  // it was built; true when the atlas was rebuilt.
  static bool build();
  // Adds one size of a family (file ignored for icons); false when the size
  // is already there or the icon data is missing.
  static bool load(int family, float size, std::string_view file);
  // Pushes the font of that size (the default font while it has none).
  static void push(int family, float size);
  // Forgets every size (the atlas is the caller's); for a new ImGui context.
  static void reset();

  // Zero-terminated glyph ranges of the file families and the icon family.
  static const ImWchar* text_ranges();
  static const ImWchar* icon_ranges();

 private:
  static inline std::array<std::unordered_set<float>, 3> pushed_early_;
};

}  // namespace selkar
