#pragma once
// Stand-in for the settings tab and the plug-ins tab, with the names the main
// window calls: becoming visible is traced and counted, and each tab draws a
// bordered placeholder with its title. The real settings tab (with the
// recent-files panel) and the real plug-ins tab replace this file.
#include "ui/charts/gfx.h"

namespace selkar::tb1 {

class Settings {
 public:
  // Reloads the settings into the tab.
  static void on_load_safe();
  static void draw(const gfx::gto_t& region);

  static inline int loads = 0;
};

class Recent {
 public:
  static void rebuild();

  static inline int rebuilds = 0;
};

}  // namespace selkar::tb1

namespace selkar::tb2 {

class TB2 {
 public:
  static void on_visible();
  static void draw(const gfx::gto_t& region);

  static inline int shown = 0;
};

}  // namespace selkar::tb2
