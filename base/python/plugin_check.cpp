#include "base/python/plugin_check.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/sys.h"
#include "platform/os/child_process.h"
#include "platform/os/loader_scope.h"
#include "platform/os/module_path.h"

namespace trenka::sys {
namespace {

namespace fs = std::filesystem;

constexpr int signal_status_base = 128;
constexpr std::string_view probe_prefix = "ombrix-plugin-probe-";
// The longest loader text quoted in a notice.
constexpr std::size_t longest_reason = 300;

// The check run by the Python program: the library as the import maps it
// (with the interpreter's own dlopen flags), where a refusal is told apart
// from a module that raises; then the import, the description functions and
// compatible() on probe files, as the host calls them. What plug-in code
// raises is no crash, and the host handles it in turn.
constexpr const char* python_check = R"(import sys
import resource
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
import ctypes, importlib.util, os, shutil, tempfile
name, path = sys.argv[1], sys.argv[2]
try:
    ctypes.CDLL(path, mode=sys.getdlopenflags())
except OSError as error:
    print(REFUSED + " ".join(str(error).split()), flush=True)
    sys.exit(REFUSED_STATUS)
try:
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
except BaseException:
    module = None
if module is not None:
    for function in ("plugin_author", "plugin_date", "plugin_doc", "plugin_ext", "plugin_name",
                     "plugin_version", "config_keys", "config_hints"):
        try:
            getattr(module, function)()
        except BaseException:
            pass
    folder = tempfile.mkdtemp(prefix=PROBE_PREFIX)
    print(PROBES + folder, flush=True)
    try:
        empty = os.path.join(folder, "empty")
        text = os.path.join(folder, "two_lines.csv")
        open(empty, "x").close()
        with open(text, "x") as file:
            file.write("time,value\n0,1\n")
        for probe in (empty, text):
            try:
                module.compatible(probe)
            except BaseException:
                pass
    finally:
        shutil.rmtree(folder, ignore_errors=True)
print(FINISHED, flush=True)
)";

// The program folder holds this library and the program. Empty when it is missing.
fs::path find_check_program() {
  return ombrix::os::program_beside_library(reinterpret_cast<const void*>(&plugin_check), plugin_check_program);
}

const fs::path& check_program() {
  static const auto& program = trenka::lasting<const fs::path>(find_check_program());
  return program;
}

// The Python check with its constants in place.
const std::string& python_check_text() {
  static const auto& text = trenka::lasting<const std::string>([] {
    // The constants hold no quotes or backslashes.
    std::string script = format("REFUSED = \"{:s}\"\nREFUSED_STATUS = {:d}\nPROBE_PREFIX = \"{:s}\"\n"
                                "PROBES = \"{:s}\"\nFINISHED = \"{:s}\"\n",
                                std::string_view(plugin_check_refused_line), plugin_check_refused, probe_prefix,
                                std::string_view(plugin_check_probes_line), std::string_view(plugin_check_finished));
    return script + python_check;
  }());
  return text;
}

std::vector<std::string_view> lines_of(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    lines.push_back(output.substr(0, end));
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

// A loader's text as one printable line, cut to a length a notice can hold.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, longest_reason)) {
    out += std::isprint(static_cast<unsigned char>(c)) != 0 ? c : '?';
  }
  if (text.size() > longest_reason) out += "...";
  return out;
}

// Probe folders a checking process named but did not get to remove: only in
// the folders it may make them in.
void remove_probes(const std::vector<std::string_view>& lines) {
  const fs::path temp = [] {
    std::error_code ec;
    return fs::temp_directory_path(ec);
  }();
  for (const auto line : lines) {
    if (!line.starts_with(plugin_check_probes_line)) continue;
    const fs::path folder(line.substr(std::string_view(plugin_check_probes_line).size()));
    if (!folder.filename().string().starts_with(probe_prefix)) continue;
    const fs::path parent = folder.parent_path();
    if (parent != temp && parent != "/tmp" && (cache_path().empty() || parent != cache_path())) continue;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
}

// What a checking process's end says about the plug-in.
plugin_check_t verdict(const ombrix::os::bounded_output_t& result) {
  if (result.failed_step != nullptr) {
    return {format("the checking process could not be started ({:s})",
                   std::error_code(result.error, std::generic_category()).message()),
            false};
  }
  const auto lines = lines_of(result.output);
  remove_probes(lines);
  if (result.timed_out) {
    return {format("loading it did not end within {:d} seconds in a checking process", plugin_check_limit.count()),
            true};
  }
  if (result.status == plugin_check_loaded && !lines.empty() && lines.back() == plugin_check_finished) return {};
  if (result.status == plugin_check_refused) {
    std::string reason;
    for (const auto line : lines) {
      if (line.starts_with(plugin_check_refused_line)) {
        reason = printable(line.substr(std::string_view(plugin_check_refused_line).size()));
      }
    }
    return {format("the dynamic loader refused it in a checking process ({:s})", reason), true};
  }
  if (result.status == plugin_check_no_probes) {
    std::string reasons;
    for (const auto line : lines) {
      if (!line.starts_with(plugin_check_no_probes_line)) continue;
      if (!reasons.empty()) reasons += "; ";
      reasons += printable(line.substr(std::string_view(plugin_check_no_probes_line).size()));
    }
    return {format("the checking process could not make its probe files ({:s})", reasons), false};
  }
  if (result.status > signal_status_base) {
    return {format("loading it ended a checking process with signal {:d}", result.status - signal_status_base), true};
  }
  return {format("loading it ended a checking process with exit status {:d} before it finished", result.status),
          true};
}

}  // namespace

plugin_check_t plugin_check(const fs::path& library) {
  const fs::path& program = check_program();
  if (program.empty()) {
    return {format("the program that checks plug-ins ('{:s}') is missing from the program folder",
                   plugin_check_program),
            true};
  }
  const auto environment = ombrix::os::loader_environment();
  // The user's cache folder takes the probe files when no temp folder can.
  std::vector<std::string> last;
  if (!cache_path().empty()) last = {"--cache", cache_path().string()};
  last.push_back(library.string());
  std::vector<std::string> args;
  for (const auto& offered : ombrix::os::loaded_libraries()) {
    args.emplace_back("--offer");
    args.push_back(offered.string());
  }
  args.insert(args.end(), last.begin(), last.end());
  const auto result = ombrix::os::run_bounded_output(program, args, plugin_check_limit, environment);
  const auto lines = lines_of(result.output);
  if (result.failed_step == nullptr && std::find(lines.begin(), lines.end(), plugin_check_offered) == lines.end()) {
    // A library of this process failed there on its own: the plug-in is
    // judged without them.
    return verdict(ombrix::os::run_bounded_output(program, last, plugin_check_limit, environment));
  }
  return verdict(result);
}

plugin_check_t extension_check(const fs::path& module, std::string_view module_name, const fs::path& python) {
  if (python.empty()) return {"no Python program is known to check it with", false};
  const std::vector<std::string> args = {"-P", "-c", python_check_text(), std::string(module_name), module.string()};
  return verdict(ombrix::os::run_bounded_output(python, args, plugin_check_limit, ombrix::os::loader_environment()));
}

}  // namespace trenka::sys
