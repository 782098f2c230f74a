#pragma once
// What this process's dynamic loader offers a library loaded now, so that a
// helper process can offer the same before it loads that library.
// loaded_libraries: the files of the shared objects mapped into this process,
//   in the order they were loaded, without the program itself and the
//   kernel's virtual object.
// loader_environment: this process's environment ("NAME=value"), with
//   LD_LIBRARY_PATH and LD_PRELOAD as they were when it started: the dynamic
//   loader read them then, and later changes to them do not change where it
//   searches. A sanitizer runtime this process holds, which works only when
//   loaded before every other library, is put first in LD_PRELOAD, so that a
//   helper can load libraries built with it.
#include <filesystem>
#include <string>
#include <vector>

namespace ombrix::os {

std::vector<std::filesystem::path> loaded_libraries();
std::vector<std::string> loader_environment();

}  // namespace ombrix::os
