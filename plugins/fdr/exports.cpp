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
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
// destroyed: the host may terminate files while the process exits, after this
// library's statics are gone.
std::map<std::string, std::vector<Parameter>>& parameters_by_file =
    *new std::map<std::string, std::vector<Parameter>>;

namespace {

std::mutex files_mutex;

// The calling thread's texts of the last failed call and of the last call,
// made on the thread's first use and freed when it ends. The host may still
// call in while the process exits, after the thread's destructors ran: the
// pointer and the flag have none, and a gone thread's texts read as empty and
// take no writes.
struct messages_t {
  std::string error;
  std::string info;
};

thread_local messages_t* thread_messages = nullptr;
thread_local bool messages_gone = false;

struct messages_owner_t {
  bool armed = false;
  ~messages_owner_t() {
    delete thread_messages;
    thread_messages = nullptr;
    messages_gone = true;
  }
};
thread_local messages_owner_t messages_owner;

// The thread's texts; null once the thread's destructors ran (or when out of
// memory: an export must not throw).
messages_t* messages() {
  if (thread_messages == nullptr && !messages_gone) {
    thread_messages = new (std::nothrow) messages_t;
    messages_owner.armed = true;  // the first use registers its destructor for this thread
  }
  return thread_messages;
}

void set_error(std::string text) {
  if (messages_t* m = messages()) m->error = std::move(text);
}

void set_info(std::string text) {
  if (messages_t* m = messages()) m->info = std::move(text);
}

const char* error_text() {
  const messages_t* m = messages();
  return m != nullptr ? m->error.c_str() : "";
}

const char* info_text() {
  const messages_t* m = messages();
  return m != nullptr ? m->info.c_str() : "";
}

constexpr uint8_t kOk = 0;
constexpr uint8_t kFailed = 1;

void clear_messages() {
  if (messages_t* m = messages()) {
    m->error.clear();
    m->info.clear();
  }
}

// Runs an export's body; an exception becomes `failed`, its text the error.
template <typename T, typename Body>
T guarded(T failed, Body body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      set_error(e.what());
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

OMBRIX_PLUGIN_EXPORT const char* GetErrorMessage() { return fdrdeck::error_text(); }

OMBRIX_PLUGIN_EXPORT const char* GetInfoMessage() { return fdrdeck::info_text(); }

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
      fdrdeck::set_error("File '" + table + "' does not exist\n");
      return fdrdeck::kFailed;
    }
    // A file that is no recording is refused before anything is listed.
    const fdrdeck::recording_check_t recording = fdrdeck::check_recording(path);
    if (!recording.error.empty()) {
      fdrdeck::set_error(recording.error);
      return fdrdeck::kFailed;
    }
    fdrdeck::set_info(fdrdeck::read_table(file.get(), parameters) + recording.note);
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
