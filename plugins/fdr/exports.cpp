// The reader plug-in's C exports: descriptions and the one configuration key
// (the mapping table's path), then per data file:
//
//   Initialize -> check_recording, read_table (once per path) -> parameters_by_file[path]
//   GetParameterCount, GetParameterName -> the file's parameters
//   Load -> read_dfd (once per parameter) -> arrays kept until Terminate
//   Terminate -> the file's entry removed with its samples
//
// No exception leaves an export: a failure becomes the export's failure
// result, with its text in the calling thread's error message.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/python/plugin_contract.h"
#include "plugins/fdr/dfd_decoder.h"
#include "plugins/fdr/file_handle.h"
#include "plugins/fdr/parameter.h"
#include "plugins/fdr/table_reader.h"

namespace fdrdeck {

// The files this library has read: path text (its bytes) -> parameters in
// table order. The mutex keeps host threads that open different files from
// corrupting it; the arrays handed out stay valid until Terminate. Never
// destroyed, and the messages below are trivially destructible: the host may
// terminate files while the process exits, after this library's statics and
// the thread's thread-locals are gone.
std::map<std::string, std::vector<Parameter>>& parameters_by_file =
    *new std::map<std::string, std::vector<Parameter>>;

namespace {

std::mutex files_mutex;

// The calling thread's texts of the last failed call and of the last call.
// A message text, cut to `capacity` bytes.
struct message_t {
  static constexpr std::size_t capacity = 4095;
  char text[capacity + 1];

  void operator=(std::string_view s) {
    const std::size_t n = std::min(s.size(), capacity);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
  }
  void clear() { text[0] = '\0'; }
  const char* c_str() const { return text; }
};
thread_local message_t error_message{};
thread_local message_t info_message{};

constexpr uint8_t kOk = 0;
constexpr uint8_t kFailed = 1;

void clear_messages() {
  error_message.clear();
  info_message.clear();
}

// Runs an export's body; an exception becomes `failed`, its text the error.
template <typename T, typename Body>
T guarded(T failed, Body body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      error_message = e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return failed;
}

const char* config_text(uint32_t index, const char* text) { return index == 0 ? text : nullptr; }

}  // namespace

}  // namespace fdrdeck

using fdrdeck::guarded;

OMBRIX_PLUGIN_EXPORT uint32_t GetConfigCount() { return 1; }

OMBRIX_PLUGIN_EXPORT const char* GetConfigHint(uint32_t index) {
  return fdrdeck::config_text(index, "Path to the table (as .tsv) listing the mapping of the Arinc 717");
}

OMBRIX_PLUGIN_EXPORT const char* GetConfigKey(uint32_t index) {
  return fdrdeck::config_text(index, "Arinc 717 Data Frame");
}

OMBRIX_PLUGIN_EXPORT const char* GetConfigType(uint32_t) { return "file"; }

OMBRIX_PLUGIN_EXPORT const char* GetErrorMessage() { return fdrdeck::error_message.c_str(); }

OMBRIX_PLUGIN_EXPORT const char* GetInfoMessage() { return fdrdeck::info_message.c_str(); }

OMBRIX_PLUGIN_EXPORT uint32_t GetParameterCount(const char* path) {
  if (path == nullptr) return 0;
  return guarded<uint32_t>(0, [&] {
    std::lock_guard lock(fdrdeck::files_mutex);
    return static_cast<uint32_t>(fdrdeck::parameters_by_file[path].size());
  });
}

OMBRIX_PLUGIN_EXPORT const char* GetParameterName(const char* path, uint32_t index) {
  if (path == nullptr) return nullptr;
  return guarded<const char*>(nullptr, [&]() -> const char* {
    std::lock_guard lock(fdrdeck::files_mutex);
    const auto& parameters = fdrdeck::parameters_by_file[path];
    return index < parameters.size() ? parameters[index].name.c_str() : nullptr;
  });
}

OMBRIX_PLUGIN_EXPORT const char* GetPluginAuthor() { return "Author Example"; }

OMBRIX_PLUGIN_EXPORT const char* GetPluginDate() { return "Dec  3 2024"; }

OMBRIX_PLUGIN_EXPORT const char* GetPluginExtension() { return "*.dfd"; }

OMBRIX_PLUGIN_EXPORT const char* GetPluginHTML() {
  return "Read data from a Flight Data Recorder (.dfd file)";
}

OMBRIX_PLUGIN_EXPORT const char* GetPluginName() { return "Flight Data Recorder - DFD file"; }

OMBRIX_PLUGIN_EXPORT const char* GetPluginVersion() { return "1.0.2"; }

// Reads the mapping table named by the first value, once per path. A missing
// value counts as an empty path.
OMBRIX_PLUGIN_EXPORT uint8_t Initialize(const char* path, const char* const* values) {
  fdrdeck::clear_messages();
  if (path == nullptr) return fdrdeck::kFailed;
  return guarded(fdrdeck::kFailed, [&] {
    std::lock_guard lock(fdrdeck::files_mutex);
    auto& parameters = fdrdeck::parameters_by_file[path];
    if (!parameters.empty()) return fdrdeck::kOk;
    const std::string table = values != nullptr && values[0] != nullptr ? values[0] : "";
    std::error_code error;
    fdrdeck::File file;
    if (!std::filesystem::is_directory(table, error)) file = fdrdeck::open_file(table.c_str(), "rb");
    if (!file) {
      fdrdeck::error_message = "File '" + table + "' does not exist\n";
      return fdrdeck::kFailed;
    }
    // A file that is no recording is refused before anything is listed.
    const fdrdeck::recording_check_t recording = fdrdeck::check_recording(path);
    if (!recording.error.empty()) {
      fdrdeck::error_message = recording.error;
      return fdrdeck::kFailed;
    }
    fdrdeck::info_message = fdrdeck::read_table(file.get(), parameters) + recording.note;
    return fdrdeck::kOk;
  });
}

// True when the path ends in "dfd" or "DFD"; nothing else is looked at.
OMBRIX_PLUGIN_EXPORT uint8_t IsCompatible(const char* path) {
  if (path == nullptr) return 0;
  const std::string_view text(path);
  return text.size() >= 3 && (text.ends_with("dfd") || text.ends_with("DFD")) ? 1 : 0;
}

// The whole 64-bit index is compared with the count.
OMBRIX_PLUGIN_EXPORT uint8_t Load(const char* path, uint64_t index, uint64_t* count, double** times,
                                  double** values) {
  fdrdeck::clear_messages();
  if (path == nullptr || count == nullptr || times == nullptr || values == nullptr) return fdrdeck::kFailed;
  return guarded(fdrdeck::kFailed, [&] {
    std::lock_guard lock(fdrdeck::files_mutex);
    auto& parameters = fdrdeck::parameters_by_file[path];
    if (index >= parameters.size()) return fdrdeck::kFailed;
    fdrdeck::Parameter& parameter = parameters[index];
    fdrdeck::read_dfd(parameter, path);
    *count = parameter.times.size();
    *times = parameter.times.data();
    *values = parameter.values.data();
    return fdrdeck::kOk;
  });
}

OMBRIX_PLUGIN_EXPORT uint8_t Terminate(const char* path) {
  if (path == nullptr) return fdrdeck::kFailed;
  return guarded(fdrdeck::kFailed, [&] {
    std::lock_guard lock(fdrdeck::files_mutex);
    return fdrdeck::parameters_by_file.erase(path) == 1 ? fdrdeck::kOk : fdrdeck::kFailed;
  });
}

// Every export has the contract's type.
static_assert(std::is_same_v<decltype(&GetConfigCount), GetConfigCount_t>);
static_assert(std::is_same_v<decltype(&GetConfigHint), GetConfigHint_t>);
static_assert(std::is_same_v<decltype(&GetConfigKey), GetConfigKey_t>);
static_assert(std::is_same_v<decltype(&GetConfigType), GetConfigType_t>);
static_assert(std::is_same_v<decltype(&GetErrorMessage), GetErrorMessage_t>);
static_assert(std::is_same_v<decltype(&GetInfoMessage), GetInfoMessage_t>);
static_assert(std::is_same_v<decltype(&GetParameterCount), GetParameterCount_t>);
static_assert(std::is_same_v<decltype(&GetParameterName), GetParameterName_t>);
static_assert(std::is_same_v<decltype(&GetPluginAuthor), GetPluginAuthor_t>);
static_assert(std::is_same_v<decltype(&GetPluginDate), GetPluginDate_t>);
static_assert(std::is_same_v<decltype(&GetPluginExtension), GetPluginExtension_t>);
static_assert(std::is_same_v<decltype(&GetPluginHTML), GetPluginHTML_t>);
static_assert(std::is_same_v<decltype(&GetPluginName), GetPluginName_t>);
static_assert(std::is_same_v<decltype(&GetPluginVersion), GetPluginVersion_t>);
static_assert(std::is_same_v<decltype(&Initialize), Initialize_t>);
static_assert(std::is_same_v<decltype(&IsCompatible), IsCompatible_t>);
static_assert(std::is_same_v<decltype(&Load), Load_t>);
static_assert(std::is_same_v<decltype(&Terminate), Terminate_t>);
