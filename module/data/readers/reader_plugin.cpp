/*
 * Drives native reader plug-ins through their C exports. A constructor obtains a loader, either
 * forced by the user or the first compatible one, and counts this reader as a use of the (library,
 * data path) pair. scan sends the preset value of each configuration key to Initialize, at most
 * once per pair, and then lists the parameters into index and the name tree. load finds the
 * parameter number by name and hands over the plug-in's arrays. The destructor lowers the count,
 * and the last reader calls Terminate. Every export lookup through function() first refuses a
 * library whose file has changed.
 */
#include "module/data/readers/reader_plugin.h"

#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/python/loader.h"
#include "base/python/plugin_contract.h"
#include "base/python/plugins.h"
#include "base/services/config.h"
#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "module/data/readers/dotted_names.h"
#include "module/data/readers/plugin_use.h"
#include "module/data/report.h"

namespace morvit::rd {

// One counter set shared by every ReaderPluginDLL, keyed by library path text together with data
// path text.
use_counts_t<std::string>& dll_use_counts = trenka::lasting<use_counts_t<std::string>>();

namespace {

// Plug-in texts shorter than this count as none.
constexpr std::size_t min_message_size = 3;
// The most samples one Load may hand over: their bytes must fit a size.
constexpr std::uint64_t max_samples = std::numeric_limits<std::uint64_t>::max() / sizeof(double);

// Looks an export up without throwing; null when missing.
template <typename F>
F optional_function(const trenka::dll::Loader& loader, const char* name) {
  // Unlike function(), this lookup does not check whether the library file changed, so optional
  // exports stay callable from the error and exit paths.
  return reinterpret_cast<F>(loader.symbol(name));
}

// A message text of the plug-in; empty when missing or too short.
std::string message_text(const char* text) {
  if (text == nullptr) return {};
  std::string message(text);
  // For example, "ok" (2 characters) yields empty and "abc" is kept, so the caller falls back to
  // its own text.
  return message.size() < min_message_size ? std::string() : message;
}

}  // namespace

// The forced loader may be null, and then the delegated constructor throws the forced-plugin
// message.
ReaderPluginDLL::ReaderPluginDLL(std::filesystem::path data, const std::filesystem::path& plugin)
    : ReaderPluginDLL(std::move(data), trenka::sys::plugin_forced(plugin), "Error while loading forced plugin") {}

ReaderPluginDLL::ReaderPluginDLL(std::filesystem::path data, std::shared_ptr<trenka::dll::Loader> found,
                                 const char* missing)
    : Reader(std::move(data)), loader(std::move(found)) {
  // Throwing before register_use means no use is counted for a reader that never held a library,
  // and no destructor runs for it.
  if (!loader) throw trenka::exc::error_t(missing);
  register_use();
}

ReaderPluginDLL::~ReaderPluginDLL() {
  // A reader without a loader holds no use to release.
  if (!loader) return;
  // Failures are logged rather than thrown, because an exception leaving a destructor would end
  // the program.
  try {
    release_use();
  } catch (const std::exception& e) {
    trenka::log::write(trenka::log::error, e.what());
  } catch (...) {
    trenka::log::write_format(trenka::log::error, "Plugin '{:s}' failed while terminating '{:s}'", library_text(),
                              data_text());
  }
  // Drops this reader's share of the loader only after Terminate has had its chance to run.
  loader.reset();
}

std::string ReaderPluginDLL::library_text() const { return loader ? loader->path.string() : std::string(); }

void* ReaderPluginDLL::function(const char* name) const {
  if (loader) {
    // A non-empty text means the library file changed since it was loaded; that text becomes the
    // error, and the export is not looked up.
    if (const std::string changed = trenka::sys::plugin_changed(*loader); !changed.empty()) {
      throw trenka::exc::error_t(changed);
    }
  }
  void* address = loader ? loader->symbol(name) : nullptr;
  if (address == nullptr) throw std::runtime_error(trenka::format("Could not load function '{:s}'", name));
  return address;
}

void ReaderPluginDLL::check_result(std::uint8_t code, std::string_view call) const {
  if (code != 0) {
    std::string text;
    try {
      // GetErrorMessage is optional, and a throw while calling it is swallowed so that the
      // plug-in's failure code is still reported. For example, code 3 from Load with no message
      // gives "Error 3 during Load plugin call".
      if (const auto get = optional_function<GetErrorMessage_t>(*loader, "GetErrorMessage")) {
        text = message_text(get());
      }
    } catch (...) {
      text.clear();
    }
    if (text.empty()) text = trenka::format("Error {:d} during {:s} plugin call", code, call);
    throw trenka::exc::error_t(text, code);
  }
  // The information text is fetched only after success. Any failure here is ignored, so a call
  // that worked never turns into an error.
  try {
    const auto get = optional_function<GetInfoMessage_t>(*loader, "GetInfoMessage");
    if (get == nullptr) return;
    const std::string info = message_text(get());
    if (!info.empty()) notice("{:s}", info);
  } catch (...) {
  }
}

void ReaderPluginDLL::register_use() { dll_use_counts.raise(library_text(), data_text()); }

void ReaderPluginDLL::release_use() {
  // Returns early unless lower reports this reader as the one that must terminate.
  if (!dll_use_counts.lower(library_text(), data_text())) return;
  // finish_terminate runs on every way out below, including the changed-library return, the
  // missing-export return and a throw.
  const scope_end_t done([&] { dll_use_counts.finish_terminate(library_text(), data_text()); });
  // A library whose file was rewritten in place is not called, not even at exit.
  if (!trenka::sys::plugin_changed(*loader).empty()) return;
  const auto terminate = optional_function<Terminate_t>(*loader, "Terminate");
  if (terminate == nullptr) {
    trenka::log::write_format(trenka::log::warn, "Plugin '{:s}' does not implement 'Terminate'", library_text());
    return;
  }
  // The result code of Terminate is not examined.
  terminate(data_text().c_str());
}

void ReaderPluginDLL::scan() {
  const std::string data = data_text();

  // One text per configuration key, from the selected preset.
  const std::uint32_t n = function_as<GetConfigCount_t>("GetConfigCount")();
  std::vector<std::string> values;
  if (n > 0) {
    const auto key = function_as<GetConfigKey_t>("GetConfigKey");
    // Grown key by key: a broken count stops at the first missing key.
    for (std::uint32_t i = 0; i < n; ++i) {
      const char* text = key(i);
      if (text == nullptr) {
        throw trenka::exc::error_t(
            trenka::format("Plugin '{:s}' returned no text from GetConfigKey({:d})", library_text(), i));
      }
      // The key text is used at once to read the preset, so the plug-in's pointer is not kept.
      values.push_back(trenka::config::get("presets", text).to_string());
    }
  }
  // One pointer per value and a closing null, so the array is never null.
  std::vector<const char*> pointers;
  pointers.reserve(values.size() + 1);
  for (const auto& v : values) pointers.push_back(v.c_str());
  pointers.push_back(nullptr);

  // set_initialized follows only a successful Initialize, since check_result throws first, so a
  // failed Initialize is attempted again by the next scan.
  if (!dll_use_counts.initialized(library_text(), data)) {
    const auto initialize = function_as<Initialize_t>("Initialize");
    check_result(initialize(data.c_str(), pointers.data()), "Initialize");
    dll_use_counts.set_initialized(library_text(), data);
  }

  const std::uint32_t m = function_as<GetParameterCount_t>("GetParameterCount")(data.c_str());
  if (m == 0) return;
  const auto name_of = function_as<GetParameterName_t>("GetParameterName");
  DottedNames tree(root, "");
  for (std::uint32_t j = 0; j < m; ++j) {
    const char* text = name_of(data.c_str(), j);
    if (text == nullptr) {
      throw trenka::exc::error_t(
          trenka::format("Plugin '{:s}' returned no text from GetParameterName({:d})", library_text(), j));
    }
    const std::string_view name = variable_name(text);
    // A duplicate name keeps the last parameter number given for it.
    index[std::string(name)] = j;
    tree.add(name);
  }
}

void ReaderPluginDLL::load(rto_t& request) {
  const auto it = index.find(std::string(request.full_name));
  if (it == index.end()) {
    // A quiet request for an unknown name leaves the request untouched.
    if (request.quiet) return;
    throw trenka::exc::error_t(trenka::format("'{:s}' is not a valid parameter name for this file", request.full_name));
  }
  const auto load_data = function_as<Load_t>("Load");
  std::uint64_t count = 0;
  double* x = nullptr;
  double* y = nullptr;
  check_result(load_data(data_text().c_str(), it->second, &count, &x, &y), "Load");
  // Zero samples returns before the arrays are examined, so a plug-in may leave them null when it
  // has no data.
  if (count == 0) return;
  if (x == nullptr || y == nullptr) {
    throw trenka::exc::error_t(trenka::format("Plugin '{:s}' returned {:d} samples of '{:s}' without their data",
                                              library_text(), count, request.full_name));
  }
  // max_samples is the largest uint64 divided by 8, so count times sizeof(double) cannot overflow.
  if (count > max_samples) {
    throw trenka::exc::error_t(trenka::format("Plugin '{:s}' returned an impossible sample count {:d} for '{:s}'",
                                              library_text(), count, request.full_name));
  }
  request.x.assign(count, x);
  request.y.assign(count, y);
}

// data is copied rather than moved because the same argument list also reads it for
// plugin_compatible, and argument evaluation order is unspecified.
ReaderPluginDLLFile::ReaderPluginDLLFile(std::filesystem::path data)
    : ReaderPluginDLL(data, trenka::sys::plugin_compatible(data), "Error while loading compatible plugin") {}

// An empty found makes the base constructor throw "Error while loading compatible plugin".
ReaderPluginDLLFile::ReaderPluginDLLFile(std::filesystem::path data, std::shared_ptr<trenka::dll::Loader> found)
    : ReaderPluginDLL(std::move(data), std::move(found), "Error while loading compatible plugin") {}

ReaderPluginDLLFile::ReaderPluginDLLFile(std::filesystem::path data, const std::filesystem::path& plugin)
    : ReaderPluginDLL(std::move(data), plugin) {}

}  // namespace morvit::rd
