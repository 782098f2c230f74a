// The data part of the workspace script: one opening statement per container
// (and one merge per further file), and the last recorded assignment of each
// series and mesh. Every text from outside (paths, plug-ins) is written as an escaped
// Python literal, and only names that are plain identifiers, not keywords and
// not the module itself are bound, so the script cannot be turned into other
// statements by a file name.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "base/python/gil_scope.h"
#include "base/python/module_records.h"
#include "base/python/module_types.h"
#include "base/python/python_wrap.h"
#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/log.h"

namespace python {

namespace {

void put(FILE* stream, std::string_view text) {
  if (text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "write_script");
  }
}

void write_container(FILE* stream, IPythonWrapObject& object, const std::string& name) {
  const std::vector<std::string> paths = object.call_get_path();
  if (paths.empty() || paths.front().empty()) return;
  PyObject* o = object.get_object();
  if (!is_module_object(o, module_type_t::container)) return;
  const auto* record = reinterpret_cast<const records::container_t*>(o);
  // A live source or the clipboard has no file to open again.
  if (record->path.empty()) return;
  std::string text = "# opening ombrix.Container\n";
  text += trenka::format("{:s} = ombrix.Container(path={:s}", name, python_literal(paths.front()));
  if (!record->plugin.empty()) text += trenka::format(", plugin={:s}", python_literal(record->plugin));
  if (record->tini != std::numeric_limits<double>::lowest()) text += ", tini=" + python_number(record->tini);
  if (record->tend != std::numeric_limits<double>::max()) text += ", tend=" + python_number(record->tend);
  text += ")\n";
  for (std::size_t i = 1; i < paths.size(); ++i)
    text += trenka::format("{:s}.merge(path={:s})\n", name, python_literal(paths[i]));
  text += "\n";
  put(stream, text);
}

// The last recorded assignment of `name`, under "# calculating ombrix.<type>".
void write_series(FILE* stream, const std::vector<std::string>& history, const std::string& name,
                  std::string_view type) {
  constexpr std::size_t min_extra = 4;
  constexpr std::size_t equal_window = 3;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    const std::string& command = *it;
    if (command.size() < name.size() + min_extra || command.compare(0, name.size(), name) != 0) continue;
    const std::string_view after = std::string_view(command).substr(name.size(), equal_window);
    if (after.find('=') == std::string_view::npos) continue;
    const std::string line = command.substr(0, command.find_first_of("\r\n"));
    if (line.empty()) return;
    put(stream, "# calculating ombrix.");
    put(stream, type);
    put(stream, "\n");
    put(stream, line);
    put(stream, "\n\n");
    return;
  }
}

}  // namespace

bool bindable_name(const std::string& name) {
  return name != "ombrix" && !is_python_keyword(name) && is_python_identifier(name);
}

void PythonWrap::write_script(FILE* stream, bool containers) {
  if (python::Py_DecRef == nullptr || stream == nullptr) return;
  gil_scope_t scope("write_script");
  for (auto& object : objects_) {
    const char* type = object->get_type_name();
    if (type == nullptr) continue;
    const std::string_view type_name = type;
    // A mesh is rebuilt like a series: charts of the script plot it by name.
    if (type_name != "Container" && type_name != "TimeSeries" && type_name != "Mesh") continue;
    const std::string name(object->get_name());
    if (!bindable_name(name)) {
      trenka::log::write_format(trenka::log::warn, "Workspace script: '{:s}' cannot be bound by a script", name);
      continue;
    }
    if (type_name == "Container") {
      if (containers) write_container(stream, *object, name);
    } else {
      write_series(stream, history_, name, type_name);
    }
  }
}

}  // namespace python
