#pragma once
// The recent-files panel, the right-hand column of the settings tab: the
// configuration store's recent entries, newest first, as large rows. A click
// opens the file again the way it was first opened and puts a badge on the
// workspace button that receives it.
//
//   rebuild (tab shown) -> load_lite_safe -> rows (size and time taken once)
//   draw -> "Recent1" heading -> "Recent2" -> draw_row each -> open on a click
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/services/config.h"
#include "ui/charts/gfx.h"

namespace selkar::tb1 {

struct recent_row_t {
  std::string id;  // "##" + 6 random characters: the row button's id
  std::string date_text;
  std::string name;       // file name with extension
  std::string path_text;  // the whole path
  std::string folder;     // the parent folder
  std::string size_text;
  recent_t kind = recent_t::data;
  std::int64_t date = 0;  // seconds since 1970, as stored
  bool hovered = false;
};

// "%ld bytes" up to 1023, then "%.2f kB", "%.2f MB" and "%.2f GB" by powers of 1024.
std::string format_size(std::int64_t bytes);
// The local time as "%F %T %a", e.g. "2024-12-13 17:50:04 Fri".
std::string format_date(std::int64_t seconds);
// The row of one stored entry; the file's size is read now (0 when it is missing).
recent_row_t make_row(const trenka::config::recent_entry_t& entry);

// What a click on a row does; tests put recorders here.
struct recent_actions_t {
  std::function<void(const std::filesystem::path&)> run_script;
  std::function<void(const std::filesystem::path&)> open_data;
  // True when the model was loaded.
  std::function<bool(const std::filesystem::path&)> load_model;
  // Shows the badge of the selector button with this index.
  std::function<void(std::size_t)> badge;
};
// Python jobs, the model builder and the main window's selector.
recent_actions_t default_recent_actions();

class Recent {
 public:
  std::vector<recent_row_t> rows;
  recent_actions_t actions = default_recent_actions();

  // Reloads the rows from the configuration file.
  void rebuild();
  void draw(const gfx::gto_t& region);
  void draw_row(const gfx::gto_t& area, recent_row_t& row);
  // A row's click: script runs again, model loads, data file opens.
  void open(const recent_row_t& row);
};

// The one recent-files panel of the process.
extern Recent recent;

}  // namespace selkar::tb1
