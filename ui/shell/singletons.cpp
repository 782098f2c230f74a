// initialize_singletons / finalize_singletons. Module mode builds what the
// message handlers need: the 96-DPI metrics, the check of the system fonts and
// the two theme indices (no style is applied there), then hands the module the
// dispatcher, which runs each message at once on the posting thread. The
// window, the main window and the interpreter start belong to application
// mode and to the shell's later parts.
#include "ui/shell/singletons.h"

#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/rtd.h"
#include "ui/shell/fonts.h"
#include "ui/shell/messenger.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"
#include "ui/shell/undo.h"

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
  // Application mode installs it once the interpreter runs.
  if (!trenka::is_app()) install_message_handler();
}

void finalize_singletons() {
  trace_t trace("finalize_singletons");
  undo::clear();
  trenka::rtd::set_offline();
  trenka::shut();
}

}  // namespace selkar
