#pragma once
// The plug-ins tab: the reader plug-ins of the per-user folder, filtered by a
// case-sensitive regular expression on the name (else the path), each with an
// enable switch stored in configuration section "plugins", and the selected
// plug-in's description and configuration keys.
//
//   on_visible (tab shown, Enter in SEARCH) -> list -> filter -> html_to_text -> rows
//   draw -> search child -> list child (draw_row each) -> draw_html -> draw_details
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/plugins.h"
#include "ui/charts/gfx.h"
#include "ui/shell/text_fields.h"

namespace selkar::tb2 {

// The small HTML subset of plug-in descriptions as text: 13 exact,
// case-sensitive tag replacements in a fixed order; anything else stays.
std::string html_to_text(std::string html);

class TB2 {
 public:
  std::uint64_t selected = 0;
  std::vector<trenka::sys::plugin_t> rows;
  widgets::InputText search;
  // Plug-in discovery; tests put a fixed list here.
  std::function<std::vector<trenka::sys::plugin_t>()> list = trenka::sys::plugin_list_all;

  TB2();

  void on_visible();
  void draw(const gfx::gto_t& area);
  void draw_row(const gfx::gto_t& area, std::size_t index);
  void draw_html(const gfx::gto_t& area);
  void draw_details();
  // The enable button's click: stores the flipped switch, then shows it.
  void toggle_enabled(std::size_t index);
};

// The one plug-ins tab of the process.
extern TB2 tab;

}  // namespace selkar::tb2
