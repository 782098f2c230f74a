#include "ui/shell/python_standin.h"

#include "base/services/log.h"
#include "ui/shell/trace.h"

namespace selkar {

void Python::initialize() {
  trace_method_t trace("Python", "initialize");
  trenka::log::write(trenka::log::info, "Python: interpreter not started in this build");
}

void Python::open_file(const std::filesystem::path &path) {
  trace_method_t trace("Python", "open_file");
  log_debug("Opening file '{:s}'", path.string());
  last_opened = path;
}

}  // namespace selkar
