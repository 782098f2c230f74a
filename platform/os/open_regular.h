#pragma once
// open_regular_file: opens a path for binary reading only when it names a
//   regular file. The path is opened without waiting (a pipe with no writer or a
//   device never blocks the caller) and the opened object is the one checked, so
//   a file swapped for a pipe between a check and the open is still refused.
#include <cstdio>
#include <filesystem>

namespace ombrix::os {

// Returned in `error` when the path names something other than a regular file.
inline constexpr int not_regular_file = -1;

// The open stream, or null with `error` set to the errno value of the failure
// or to not_regular_file.
std::FILE* open_regular_file(const std::filesystem::path& path, int& error);

}  // namespace ombrix::os
