#pragma once
// Stand-in for running Python from the window: the interpreter is not started
// (said in the log and on the output console) and a file given on the command
// line is only logged. The real Python bridge
// (interpreter start, output capture, job threads) replaces this file.
#include <filesystem>

namespace selkar {

class Python {
 public:
  static void initialize();
  // Logs "Opening file '{:s}'" and records the path.
  static void open_file(const std::filesystem::path& path);

  static inline std::filesystem::path last_opened;
};

}  // namespace selkar
