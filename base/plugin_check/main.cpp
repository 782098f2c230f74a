// ombrix_plugin_check LIBRARY: loads a native reader plug-in the way the host
// does (immediate binding, private symbols), looks up every export of the
// reader interface and calls the description exports, then ends normally, so
// that the library's destructors run too. A library that faults, aborts or
// hangs on the way ends this program and not the host
// (base/python/plugin_check.h). Exit 0: loaded; 3: the dynamic loader refused
// the library with an error; 2: wrong use.
#include <dlfcn.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/python/plugin_check.h"
#include "base/python/plugin_contract.h"

namespace {

constexpr int usage_status = 2;
// Key indexes asked at most: a plug-in counting more keys than it has stops
// at its first missing key anyway.
constexpr std::uint32_t max_keys = 4096;

constexpr const char* exports[] = {
    "GetConfigCount",  "GetConfigHint",   "GetConfigKey",       "GetConfigType",     "GetErrorMessage",
    "GetInfoMessage",  "GetParameterCount", "GetParameterName", "GetPluginAuthor",   "GetPluginDate",
    "GetPluginExtension", "GetPluginHTML", "GetPluginName",     "GetPluginVersion",  "Initialize",
    "IsCompatible",    "Load",            "Terminate",          "Start",             "Stop"};

// Where text lengths go, so that reading the texts is not optimised away.
volatile std::size_t length_sink = 0;

// Reads a text to its end, as the host copies it; false for null.
bool read_text(const char* text) {
  if (text == nullptr) return false;
  length_sink = length_sink + std::strlen(text);
  return true;
}

template <typename F>
F find(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

void call_descriptions(void* library) {
  for (const char* name :
       {"GetPluginAuthor", "GetPluginDate", "GetPluginHTML", "GetPluginName", "GetPluginVersion", "GetPluginExtension"}) {
    if (const auto text = find<GetPluginName_t>(library, name)) read_text(text());
  }
  const auto count = find<GetConfigCount_t>(library, "GetConfigCount");
  if (count == nullptr) return;
  const std::uint32_t n = count();
  const auto key = find<GetConfigKey_t>(library, "GetConfigKey");
  const auto hint = find<GetConfigHint_t>(library, "GetConfigHint");
  const auto type = find<GetConfigType_t>(library, "GetConfigType");
  if (key == nullptr || hint == nullptr || type == nullptr) return;
  for (std::uint32_t i = 0; i < n && i < max_keys; ++i) {
    if (!read_text(key(i)) || !read_text(hint(i)) || !read_text(type(i))) return;
  }
}

}  // namespace

// A plug-in's own leaks are no fault of loading it.
extern "C" int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return usage_status;
  }
  // A plug-in that faults here must leave no core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    std::fprintf(stderr, "%s\n", error != nullptr ? error : "dlopen failed");
    return trenka::sys::plugin_check_refused;
  }
  for (const char* name : exports) dlsym(library, name);
  call_descriptions(library);
  return trenka::sys::plugin_check_loaded;
}
