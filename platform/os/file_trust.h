#pragma once
// Whether code may be loaded from a file on POSIX: the file must belong to the
// user running the process (or to root), and neither the file nor its folder
// may be writable by everybody (a folder with the sticky bit, such as /tmp,
// is fine: others cannot replace a file they do not own there). Group write
// access is allowed, so a umask of 002 does not lock plug-ins out.
#include <filesystem>
#include <string>

namespace ombrix::os {

// Empty when the file may be loaded; otherwise why not ("owned by another
// user", "writable by every user", "in a folder writable by every user").
std::string untrusted_reason(const std::filesystem::path& file);

}  // namespace ombrix::os
