// The plug-in side of the reader choice.
#include "base/services/exc.h"
#include "module/data/reader.h"
#include "module/data/reader_factories.h"

namespace morvit::rd {

namespace {

constexpr const char* kNoPluginReaders = "Reader plug-ins cannot be read in this build";

}  // namespace

std::shared_ptr<Reader> plugin_reader_for(const std::filesystem::path&) {
  // Plug-in discovery is not part of this build yet: no plug-in accepts a file.
  return nullptr;
}

std::shared_ptr<Reader> make_named_plugin_reader(const std::filesystem::path&, const std::filesystem::path&) {
  throw trenka::exc::error_t(kNoPluginReaders);
}

std::shared_ptr<Reader> make_realtime_reader(const std::filesystem::path&) {
  throw trenka::exc::error_t(kNoPluginReaders);
}

}  // namespace morvit::rd
