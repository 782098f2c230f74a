// The buttons of the data workspace's two side bars: icons, tooltips and
// actions. The main window gives them their key chords.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/services/sys.h"
#include "base/services/utc.h"
#include "ui/charts/tools.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4 {

namespace {

constexpr const char* glyph_editor = "\xEE\xA1\xA0";          // U+E860
constexpr const char* glyph_output = "\xEE\xA1\xA1";          // U+E861
constexpr const char* glyph_new_page = "\xEE\xA0\x8B";        // U+E80B
constexpr const char* glyph_input = "\xEE\xA0\x93";           // U+E813
constexpr const char* glyph_tree = "\xEE\xA0\xA0";            // U+E820
constexpr const char* glyph_open_files = "\xEE\xA0\xBE";      // U+E83E
constexpr const char* glyph_open_clipboard = "\xEE\xA0\x8E";  // U+E80E
constexpr const char* glyph_open_realtime = "\xEE\xA0\x8D";   // U+E80D
constexpr const char* glyph_stop_realtime = "\xEF\x80\x83";   // U+F003
constexpr const char* glyph_merge_files = "\xEE\xA0\x91";     // U+E811
constexpr const char* glyph_attention = "\xEE\xA1\x9D";       // U+E85D
constexpr const char* glyph_preview = "\xEE\xA0\xB0";         // U+E830

// Zoom, Marker, Flag (north-south), Flag (east-west), Text, Rectangle, Circle.
constexpr std::array<const char*, 7> tool_glyphs = {
    "\xEE\xA0\x9E", "\xEE\xA0\xB1", "\xEE\xA1\x91", "\xEE\xA0\x8C", "\xEE\xA0\x86", "\xEF\x80\x83", "\xEE\xA1\x9D",
};
// Indexed together with tool_glyphs and tools. The two "Flag" names share a name but have separate
// glyphs, one per direction.
constexpr std::array<std::string_view, 7> tool_names = {"Zoom", "Marker",    "Flag",  "Flag",
                                                        "Text", "Rectangle", "Circle"};

}  // namespace

void TB4::build_menu_view() {
  editor.set(glyph_editor, "Editor", [this] { on_select_view(key_editor); });
  output.set(glyph_output, "Output", [this] { on_select_view(key_output); });
  output.badge = glyph_attention;
  // New Page calls new_page with an empty first argument and 0.
  new_page_button.set(glyph_new_page, "New Page\nCtrl+T", [this] { new_page({}, 0); });
  // Show and Hide share one glyph, one button for each state; the same holds for the tree and
  // preview pairs.
  show_input_button.set(glyph_input, "Show Python Input\nF9", [this] { on_show_input(true); });
  hide_input.set(glyph_input, "Hide Python Input\nF9", [this] { on_show_input(false); });
}

void TB4::build_menu_tools() {
  show_tree_button.set(glyph_tree, "Show Tree\nF10", [this] { on_show_tree(true); });
  hide_tree.set(glyph_tree, "Hide Tree\nF10", [this] { on_show_tree(false); });
  open_files.set(glyph_open_files, "Open Files\nCtrl+O", [this] { on_open_file(); });
  open_clipboard.set(glyph_open_clipboard, "Open Clipboard\nCtrl+Shift+V", [this] { on_open_cb(); });
  open_realtime.set(glyph_open_realtime, "Open Real-Time\n[experimental]", [this] { on_open_rt(); });
  stop_realtime.set(glyph_stop_realtime, "Stop Real-Time", [this] { on_stop_rt(); });
  merge_files.set(glyph_merge_files, "Merge Files\nCtrl+M", [this] { on_merge_file(); });
  // tool_names and tool_glyphs hold 7 entries each, so tools must not be longer than that. Index 0
  // gives the tooltip "Zoom\nCtrl+1". i is captured by value, so each button keeps its own index.
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const std::string tooltip = std::string(tool_names[i]) + "\nCtrl+" + std::to_string(i + 1);
    tools[i].set(tool_glyphs[i], tooltip, [this, i] { on_tool(i); });
  }
  show_preview_button.set(glyph_preview, "Show Preview\nF11", [this] { on_show_preview(true); });
  hide_preview.set(glyph_preview, "Hide Preview\nF11", [this] { on_show_preview(false); });
}

// Runs all three ribbon builders, which Ribbon::draw needs before it draws anything. It then sets
// up the editor and the quick-script buttons, and starts the console with a line holding the
// current time.
void TB4::build_menu_output() {
  ribbon.build_editor_menu();
  ribbon.build_output_menu();
  ribbon.build_page_menu();
  script_editor.initialize();
  input.build_quick_menu(trenka::sys::quick_path());
  console.set_text(trenka::utc::now_as_str_00() + "\n");
  // The preview shows one series: no legend.
  preview().flags &= ~ch::flag_legend_shown;
}

void TB4::on_tool(std::uint64_t index) {
  // Every tool button is deselected; none is marked selected here.
  for (widgets::Button& tool : tools) tool.selected = false;
  current_tool = index;
  // An index at or past ch::tool_count still becomes current_tool but selects no chart tool.
  if (index < static_cast<std::uint64_t>(ch::tool_count)) ch::get_tool(static_cast<int>(index));
}

}  // namespace selkar::tb4
