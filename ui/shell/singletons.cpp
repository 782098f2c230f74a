// initialize_singletons / finalize_singletons. Module mode builds what the
// message handlers need: the 96-DPI metrics, the check of the system fonts and
// the two theme indices (no style is applied there). The window, the main
// window, the interpreter start and the message dispatcher belong to
// application mode and to the shell's later parts; without a dispatcher no
// message handler is installed (the module then drops its messages).
#include "ui/shell/singletons.h"

#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/rtd.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"

namespace selkar {

namespace {
constexpr std::uint32_t dpi_unseen = 0xFFFF;
}

void initialize_singletons() {
  trace_t trace("initialize_singletons");
  Platform::update_dpi();
  metrics::update();
  Fonts::initialize();
  theme::file = static_cast<std::int32_t>(trenka::config::get("theme", "file"));
  theme::live = static_cast<std::int32_t>(trenka::config::get("theme", "live"));
  theme::apply();
  Platform::last_dpi = dpi_unseen;
}

void finalize_singletons() {
  trace_t trace("finalize_singletons");
  trenka::rtd::set_offline();
  trenka::shut();
}

}  // namespace selkar
