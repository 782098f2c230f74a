#pragma once
// The data workspace's process-wide state shared with the pages, charts,
// tools and printers, and the constants of its page and view operations.
// The TB4 object itself is declared with the rest of the workspace.
#include <cstdint>
#include <string_view>

namespace selkar::tb4 {

namespace ch {
class Chart;
class Page;
} // namespace ch

// The page last made current by a page button or find_or_create_chart; not
// owning.
extern ch::Page *current_page;
// The chart last found by find_or_create_chart or picked on a page; not owning.
extern ch::Chart *current_chart;
// 0 "Default", 1 "HH:MM:SS", 2 "Unix Time", 3 "GPX Time".
extern int time_format;
// The global cursor time.
extern double global_time;

// The page name that makes delete_page match by key only.
inline constexpr std::string_view page_by_key_only = "###?:";

// Keys of the Editor and Output buttons for on_select_view.
inline constexpr std::uint64_t key_editor = 0x7EC44;
inline constexpr std::uint64_t key_output = 0x21675BFA;

// Views of the centre area: 0 the editor, 1 the console, 2 + i page i.
inline constexpr std::uint64_t view_editor = 0;
inline constexpr std::uint64_t view_console = 1;
inline constexpr std::uint64_t view_first_page = 2;

// The option bits of the preview chart on top of its kind's.
inline constexpr std::uint64_t preview_flags = 0xC00036E60;

} // namespace selkar::tb4
