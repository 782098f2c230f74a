#pragma once
// The window of the picture programs (specimen, widget gallery): the real
// platform window, fonts and themes under a temporary HOME of their own, a
// few frames drawn per picture, the last one read back and written as PNG.
#include <functional>
#include <string>

namespace ombrix::test {

// Draws one frame's content for theme t (0 dark, 1 light).
using draw_fn = std::function<void(int theme)>;

// Sets the live theme, draws a few frames and writes the last one to path.
bool shoot(int theme, const draw_fn& draw, const std::string& path);

// The whole program around `shots` (given the output prefix): usage check,
// HOME, base library, ImGui context, window, DPI, metrics and fonts, and the
// tear-down. Returns the process exit status.
int run_shot_program(int argc, char** argv, const char* name, const std::function<bool(const std::string&)>& shots);

}  // namespace ombrix::test
