#pragma once
// Desktop notifications through `notify-send` (libnotify), a freedesktop
// notification server's client. Servers may read markup in the body, so the
// body's markup characters are escaped. With no session bus or server the
// program fails; its exit status says so. Leaves out: icons, actions, ids.
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/spawn.h"

namespace ombrix::desktop {

// & < > " ' as character entities.
std::string escape_markup(std::string_view text);

// notify-send's argument vector for an application name, a title and a body.
std::vector<std::string> notify_args(std::string_view app_name, std::string_view title, std::string_view body);

// Starts notify-send through the launcher; 0 or the errno of a failed start.
int notify(std::string_view app_name, std::string_view title, std::string_view body, on_exit_t on_exit);

}  // namespace ombrix::desktop
