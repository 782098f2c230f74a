#pragma once
// Opens a file or a web address in the user's preferred program through
// `xdg-open` (xdg-utils). The target is one argument, never parsed by a
// shell. xdg-open reports a missing file or program itself. Leaves out:
// choosing the program, waiting for it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/spawn.h"

namespace ombrix::desktop {

std::vector<std::string> shell_open_args(std::string_view target);

// Starts xdg-open through the launcher; 0 or the errno of a failed start.
int shell_open(std::string_view target, on_exit_t on_exit = {});

}  // namespace ombrix::desktop
