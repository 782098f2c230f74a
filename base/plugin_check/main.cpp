// ombrix_plugin_check [--offer LIBRARY]... [--cache FOLDER] PLUGIN: loads a native reader
// plug-in the way the host does (immediate binding, private symbols), after
// the libraries the host holds (each --offer, with global symbols, in the
// host's order), looks up every export of the reader interface, calls the
// description exports and IsCompatible on two probe files it makes (an empty
// file and a two-line CSV), and writes plugin_check_finished as its last line
// before it ends normally, so that the library's destructors run too. The
// host takes nothing else as success (base/python/plugin_check.h): a library
// that faults, aborts, hangs or ends the process itself ends this program and
// not the host. The probe files go to TMPDIR, else the system temp folder,
// else FOLDER (the user's cache folder). Exit 3: the dynamic loader refused
// the plug-in, its text on standard output after plugin_check_refused_line;
// 4: the probe files could be made in none of those folders, each reason
// after plugin_check_no_probes_line; 2: wrong use.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/python/plugin_check.h"
#include "base/python/plugin_contract.h"

namespace {

constexpr int usage_status = 2;
constexpr std::string_view offer_option = "--offer";
constexpr std::string_view cache_option = "--cache";
constexpr const char* system_temp = "/tmp";
// Key indexes asked at most: a plug-in counting more keys than it has stops
// at its first missing key anyway.
constexpr std::uint32_t max_keys = 4096;
constexpr const char* probe_pattern = "ombrix-plugin-probe-XXXXXX";
constexpr const char* empty_probe = "empty";
constexpr const char* text_probe = "two_lines.csv";
constexpr const char* text_probe_content = "time,value\n0,1\n";

constexpr const char* exports[] = {
    "GetConfigCount",  "GetConfigHint",   "GetConfigKey",       "GetConfigType",     "GetErrorMessage",
    "GetInfoMessage",  "GetParameterCount", "GetParameterName", "GetPluginAuthor",   "GetPluginDate",
    "GetPluginExtension", "GetPluginHTML", "GetPluginName",     "GetPluginVersion",  "Initialize",
    "IsCompatible",    "Load",            "Terminate",          "Start",             "Stop"};

// Where results go, so that the calls are not optimised away.
volatile std::size_t result_sink = 0;

// Reads a text to its end, as the host copies it; false for null.
bool read_text(const char* text) {
  if (text == nullptr) return false;
  result_sink = result_sink + std::strlen(text);
  return true;
}

template <typename F>
F find(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

// One line on standard output, written out at once: what follows may end the
// process before a buffer would be flushed.
void say(std::string_view prefix, std::string_view text) {
  std::fwrite(prefix.data(), 1, prefix.size(), stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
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

bool write_probe(const std::string& path, const char* content) {
  std::FILE* file = std::fopen(path.c_str(), "wx");
  if (file == nullptr) return false;
  const std::size_t size = std::strlen(content);
  const bool written = std::fwrite(content, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

using probes_t = std::vector<std::pair<std::string, const char*>>;

// The probe files in a folder of their own under `parent`; the folder is
// named first, so that the host removes it should the plug-in end this
// process. Empty, with the reason said, when they cannot be made there.
std::string make_probes(const std::string& parent, probes_t& probes) {
  std::string folder = parent + "/" + probe_pattern;
  if (mkdtemp(folder.data()) == nullptr) {
    say(trenka::sys::plugin_check_no_probes_line, parent + ": " + std::strerror(errno));
    return {};
  }
  say(trenka::sys::plugin_check_probes_line, folder);
  probes = {{folder + "/" + empty_probe, ""}, {folder + "/" + text_probe, text_probe_content}};
  for (const auto& [path, content] : probes) {
    errno = 0;
    if (write_probe(path, content)) continue;
    say(trenka::sys::plugin_check_no_probes_line, parent + ": " + std::strerror(errno != 0 ? errno : EIO));
    for (const auto& probe : probes) std::remove(probe.first.c_str());
    rmdir(folder.c_str());
    return {};
  }
  return folder;
}

// IsCompatible as every open asks it, on probe files made in the first folder
// of `parents` that takes them. False when none does.
bool ask_compatible(void* library, const std::vector<std::string>& parents) {
  const auto is_compatible = find<IsCompatible_t>(library, "IsCompatible");
  if (is_compatible == nullptr) return true;
  for (const auto& parent : parents) {
    probes_t probes;
    const std::string folder = make_probes(parent, probes);
    if (folder.empty()) continue;
    for (const auto& probe : probes) result_sink = result_sink + is_compatible(probe.first.c_str());
    for (const auto& probe : probes) std::remove(probe.first.c_str());
    rmdir(folder.c_str());
    return true;
  }
  return false;
}

// TMPDIR when it is an absolute path, the system temp folder, then the cache folder.
std::vector<std::string> probe_parents(const char* cache) {
  std::vector<std::string> parents;
  const char* temp = std::getenv("TMPDIR");
  if (temp != nullptr && temp[0] == '/') parents.emplace_back(temp);
  parents.emplace_back(system_temp);
  if (cache != nullptr && cache[0] == '/') parents.emplace_back(cache);
  return parents;
}

}  // namespace

// A plug-in's own leaks are no fault of loading it.
extern "C" int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
  std::vector<const char*> offered;
  int at = 1;
  while (at + 1 < argc && argv[at] == offer_option) {
    offered.push_back(argv[at + 1]);
    at += 2;
  }
  const char* cache = nullptr;
  if (at + 1 < argc && argv[at] == cache_option) {
    cache = argv[at + 1];
    at += 2;
  }
  if (at + 1 != argc) {
    std::fprintf(stderr, "usage: %s [--offer LIBRARY]... [--cache FOLDER] PLUGIN\n", argv[0]);
    return usage_status;
  }
  // A plug-in that faults here must leave no core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // What the host holds is offered as far as it loads here; a library that
  // does not is no fault of the plug-in.
  for (const char* library : offered) {
    if (dlopen(library, RTLD_LAZY | RTLD_GLOBAL) == nullptr) dlerror();
  }
  say("", trenka::sys::plugin_check_offered);
  void* library = dlopen(argv[at], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    say(trenka::sys::plugin_check_refused_line, error != nullptr ? error : "dlopen failed");
    return trenka::sys::plugin_check_refused;
  }
  for (const char* name : exports) dlsym(library, name);
  call_descriptions(library);
  if (!ask_compatible(library, probe_parents(cache))) return trenka::sys::plugin_check_no_probes;
  say("", trenka::sys::plugin_check_finished);
  return trenka::sys::plugin_check_loaded;
}
