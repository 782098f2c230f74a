/*
 * Caches text sizes in one static map keyed by DPI, font pointer, font size and the text's
 * name_hash. Each entry stores its text, so a different text arriving under the same key replaces
 * the entry and is measured again. Once the map reaches text_size_capacity entries it is emptied
 * before the next insert.
 */
#include "ui/shell/text_size.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "ui/shell/platform.h"

namespace selkar::widgets {
namespace {

// Rounds a width up to a whole pixel.
constexpr float round_up = 0.99999f;

struct key_t {
  std::uint32_t dpi;
  const ImFont *font;
  float size;
  std::uint32_t hash;
  bool operator==(const key_t &) const = default;
};

struct key_hash_t {
  std::size_t operator()(const key_t &k) const {
    // Fields are mixed by repeated multiply-by-31-and-add.
    std::size_t h = std::hash<const void *>()(k.font);
    h = h * 31 + std::hash<float>()(k.size);
    h = h * 31 + k.dpi;
    return h * 31 + k.hash;
  }
};

struct entry_t {
  std::string text;
  ImVec2 size;
};

std::unordered_map<key_t, entry_t, key_hash_t> &cache() {
  static std::unordered_map<key_t, entry_t, key_hash_t> map;
  return map;
}

ImVec2 measure(std::string_view text) {
  ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  size.x = std::floor(size.x + round_up);
  return size;
}

}  // namespace

std::uint32_t name_hash(std::string_view text) {
  std::uint32_t h = 5381;
  for (const char c : text)
    h = (h * 33) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return h;
}

ImVec2 text_size(std::string_view text) {
  // Empty texts skip the cache and report the font size as their height.
  if (text.empty()) return ImVec2(0.0f, ImGui::GetFontSize());
  const key_t key{Platform::last_dpi, ImGui::GetFont(), ImGui::GetFontSize(), name_hash(text)};
  auto &map = cache();
  if (auto it = map.find(key); it != map.end()) {
    if (it->second.text == text) return it->second.size;
    // Another text with the same hash: this one takes the slot.
    it->second = entry_t{std::string(text), measure(text)};
    return it->second.size;
  }
  // Clears the whole map rather than evicting single entries, then inserts.
  if (map.size() >= text_size_capacity) map.clear();
  const ImVec2 size = measure(text);
  map.emplace(key, entry_t{std::string(text), size});
  return size;
}

std::size_t text_size_entries() { return cache().size(); }

void text_size_clear() { cache().clear(); }

}  // namespace selkar::widgets
