#pragma once
// Start-up helpers of the library: the quick-functions folder and the
// interpreter that command mode runs.
#include <filesystem>
#include <string>
#include <string_view>

namespace selkar {

// Process-wide copies of tweaks/color-reset and tweaks/wheel-lock.
extern bool tweak_color_reset;
extern bool tweak_wheel_lock;

// The quick-functions folder (made with its parents) gets "example.py" when it
// is empty; anything already there is left alone. Errors are logged.
void create_quick_example();
void create_quick_example(const std::filesystem::path& folder);
// The text of that file for its own path: one print statement naming the path.
std::string quick_example_text(const std::filesystem::path& file);

// The python3.11 executable command mode runs, from the general/python311
// setting (the interpreter library's path; under two characters means
// `python_root`/lib/libpython3.11.so): without a setting, first the
// interpreter of the virtual environment recorded in `python_root`; then
// beside that library, in its ../bin, `python_root`/bin, then `system`.
// Empty when none exists. `venv`, when given, is set to the environment the
// executable runs in (empty: none).
std::filesystem::path find_python_executable(std::string_view library_setting, const std::filesystem::path& python_root,
                                             const std::filesystem::path& system = "/usr/bin/python3.11",
                                             std::filesystem::path* venv = nullptr);

// PYTHONPATH of command mode's child: the program folder (where the module
// is) before the search path the user had (`inherited`, null or empty: none).
std::string child_python_path(const std::filesystem::path& program_folder, const char* inherited);

}  // namespace selkar
