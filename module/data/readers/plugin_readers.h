#pragma once
// The plug-in readers as the reader choice makes them, one entry per kind.
#include <filesystem>
#include <memory>

namespace morvit::rd {

class Reader;

// The reader of the first enabled plug-in (native before Python) that accepts
// the file; null when none does.
std::shared_ptr<Reader> plugin_reader_for(const std::filesystem::path& p);
// A file read through a plug-in named by the user: a native library or a
// Python plug-in, by its file name; "Extension not supported for plugin" for
// anything else.
std::shared_ptr<Reader> make_named_plugin_reader(const std::filesystem::path& p, const std::filesystem::path& plugin);
// A live source of a native plug-in.
std::shared_ptr<Reader> make_realtime_reader(const std::filesystem::path& plugin);

}  // namespace morvit::rd
