#pragma once
// The user's folders and name on POSIX systems.
// home_folder: $HOME, else the password database's home folder.
// old_data_folder: where older versions kept the per-user folder:
//   ${XDG_DATA_HOME:-$HOME/.local/share}.
// Leaves out: roaming profiles and any other known folder.
#include <filesystem>
#include <string>

namespace ombrix::os {

std::filesystem::path home_folder();
std::filesystem::path old_data_folder();
// The login name of the effective user, else $USER, else empty.
std::string user_name();

}  // namespace ombrix::os
