// The plug-in side of the reader choice.
#include "module/data/readers/plugin_readers.h"

#include <utility>

#include "base/python/plugin_folder.h"
#include "base/python/plugins.h"
#include "base/python/plugins_python.h"
#include "base/services/exc.h"
#include "module/data/readers/reader_plugin.h"
#include "module/data/readers/reader_plugin_python.h"
#include "module/data/readers/reader_realtime.h"

namespace morvit::rd {

// Native loaders are tried before Python modules, and the first check that returns something
// builds the reader. A null result tells the caller that no enabled plug-in accepts the file.
std::shared_ptr<Reader> plugin_reader_for(const std::filesystem::path& p) {
  // Each walk runs once: a plug-in passed over is named once per opening.
  if (auto loader = trenka::sys::plugin_compatible(p)) return std::make_shared<ReaderPluginDLLFile>(p, std::move(loader));
  // The Python check yields an opaque module pointer. Wrapping it in found_t builds the reader
  // from the module already found rather than from a plug-in path.
  if (void* module = dovant::pyd::plugin_compatible(p)) {
    return std::make_shared<ReaderPluginPYDFile>(p, ReaderPluginPYDFile::found_t{module});
  }
  return nullptr;
}

std::shared_ptr<Reader> make_named_plugin_reader(const std::filesystem::path& p, const std::filesystem::path& plugin) {
  // The reader kind depends only on the plug-in file's kind; the data path p is passed on
  // unchecked.
  switch (trenka::sys::plugin_kind(plugin)) {
    case trenka::sys::plugin_kind_t::native:
      return std::make_shared<ReaderPluginDLLFile>(p, plugin);
    case trenka::sys::plugin_kind_t::python:
      return std::make_shared<ReaderPluginPYDFile>(p, plugin);
    case trenka::sys::plugin_kind_t::none:
      break;
  }
  // Reached from the none kind, after the switch breaks out.
  throw trenka::exc::error_t("Extension not supported for plugin");
}

// Only native plug-ins can serve live data; a Python plug-in throws the same error as a file of
// unknown kind.
std::shared_ptr<Reader> make_realtime_reader(const std::filesystem::path& plugin) {
  if (trenka::sys::plugin_kind(plugin) != trenka::sys::plugin_kind_t::native) {
    throw trenka::exc::error_t("Extension not supported for plugin");
  }
  return std::make_shared<ReaderPluginDLLRealTime>(plugin);
}

}  // namespace morvit::rd
