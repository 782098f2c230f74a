/*
 * Start-up helpers: seeding an empty quick-functions folder with a one-line Python example,
 * picking the python3.11 executable for command mode, and building the child's PYTHONPATH. Writing
 * the example goes through replace_file, and every failure there ends as a logged error rather
 * than an exception. The executable search walks a fixed candidate list in order and returns the
 * first regular file it finds.
 */
#include "ui/shell/startup.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "base/python/runtime.h"
#include "base/python/script_text.h"
#include "base/services/sys.h"
#include "platform/os/replace_file.h"
#include "ui/shell/trace.h"

namespace selkar {

bool tweak_color_reset = false;
bool tweak_wheel_lock = false;

namespace {
constexpr std::string_view example_name = "example.py";
}  // namespace

std::string quick_example_text(const std::filesystem::path& file) {
  return "print(\"This is a quick function example. Source code available at "
         "'\" + " +
         python::python_literal(file.string()) + " + \"'\")";
}

void create_quick_example(const std::filesystem::path& folder) {
  try {
    std::filesystem::create_directories(folder);
    // Any existing entry, even an unrelated file, leaves the folder as it is, so the example goes
    // only into an empty folder.
    if (!std::filesystem::is_empty(folder)) return;
    const std::filesystem::path file = folder / example_name;
    const std::string text = quick_example_text(file);
    // Written beside, then renamed: never a half-written example.
    if (const int error = ombrix::os::replace_file(file, text); error != 0) {
      // replace_file reports failure as a nonzero error number; wrapping it in std::system_error
      // sends it to the catch below, so the caller only sees a log line.
      throw std::system_error(error, std::generic_category(), "Error writing " + file.string());
    }
  } catch (const std::exception& e) {
    log_format(trenka::log::error, "Error creating quick example: {:s}", e.what());
  }
}

void create_quick_example() {
  try {
    create_quick_example(trenka::sys::quick_path());
  } catch (const std::exception& e) {
    log_format(trenka::log::error, "Error creating quick example: {:s}", e.what());
  }
}

std::filesystem::path find_python_executable(std::string_view library_setting, const std::filesystem::path& python_root,
                                             const std::filesystem::path& system, std::filesystem::path* venv_used) {
  // A setting of zero or one character counts as unset and selects the default library and the
  // recorded environment; "/opt/py/lib/libpython3.11.so" instead tries /opt/py/lib/python3.11,
  // then /opt/py/lib/../bin/python3.11.
  const bool chosen = library_setting.size() >= 2;
  const std::filesystem::path library =
      chosen ? std::filesystem::path(library_setting) : python_root / "lib" / "libpython3.11.so";
  // The program's own runtime runs inside the virtual environment the build
  // recorded, as the window's interpreter does.
  const std::filesystem::path venv = chosen ? std::filesystem::path() : python::recorded_venv(python_root);
  const std::filesystem::path candidates[] = {
      venv.empty() ? std::filesystem::path() : venv / python::venv_program,
      library.parent_path() / "python3.11",
      library.parent_path() / ".." / "bin" / "python3.11",
      python_root / "bin" / "python3.11",
      system,
  };
  for (const auto& candidate : candidates) {
    if (candidate.empty() || !std::filesystem::is_regular_file(candidate)) continue;
    // Comparing addresses tells whether the first slot won; only then is the environment reported,
    // so a fallback executable never names a venv.
    if (venv_used != nullptr) *venv_used = &candidate == &candidates[0] ? venv : std::filesystem::path();
    return candidate;
  }
  return {};
}

std::string child_python_path(const std::filesystem::path& program_folder, const char* inherited) {
  std::string path = program_folder.string();
  // Example: folder /app with inherited "/a:/b" gives "/app:/a:/b"; null or "" gives "/app" with
  // no trailing colon.
  if (inherited != nullptr && *inherited != '\0') {
    path += ':';
    path += inherited;
  }
  return path;
}

}  // namespace selkar
