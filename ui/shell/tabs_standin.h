#pragma once
// Stand-in for the settings tab with its recent-files panel, with the names
// the main window calls: a reload is traced and counted, and the tab draws a
// bordered placeholder with its title below the header strip. The real
// settings tab replaces this file.
#include "ui/charts/gfx.h"

namespace selkar::tb1 {

class Settings {
 public:
  // Reloads the settings into the tab.
  static void on_load_safe();
  // The tab's area: the window above the status bar.
  static void draw(const gfx::gto_t& area);

  static inline int loads = 0;
};

class Recent {
 public:
  static void rebuild();

  static inline int rebuilds = 0;
};

}  // namespace selkar::tb1
