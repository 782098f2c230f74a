// initialize_singletons / finalize_singletons for module mode. The window,
// fonts, theme, main window, interpreter start and the message dispatcher
// belong to application mode and to the shell's later parts; module mode
// needs none of them to run, and without a dispatcher no message handler is
// installed (the module then drops its messages).
#include "ui/shell/singletons.h"

#include "base/services/app.h"
#include "base/services/rtd.h"
#include "ui/shell/trace.h"

namespace selkar {

void initialize_singletons() { trace_t trace("initialize_singletons"); }

void finalize_singletons() {
  trace_t trace("finalize_singletons");
  trenka::rtd::set_offline();
  trenka::shut();
}

}  // namespace selkar
