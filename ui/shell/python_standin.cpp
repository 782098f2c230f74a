/*
 * Python::initialize only reports that no interpreter is started, once to the log at info level
 * and once to the workspace's error console. open_file logs the path and keeps it in last_opened.
 */
#include "ui/shell/python_standin.h"

#include "base/services/log.h"
#include "ui/shell/trace.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar {

void Python::initialize() {
  trace_method_t trace("Python", "initialize");
  constexpr std::string_view note = "Python: interpreter not started in this build";
  trenka::log::write(trenka::log::info, note);
  tb4::workspace.append_stderr(std::string(note) + "\n");
}

void Python::open_file(const std::filesystem::path& path) {
  trace_method_t trace("Python", "open_file");
  log_debug("Opening file '{:s}'", path.string());
  last_opened = path;
}

}  // namespace selkar
