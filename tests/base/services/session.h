#pragma once
// Test helpers for tests that start and shut the library inside one test.
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/sys.h"
#include "tests/support/temp_home.h"

namespace ombrix::test {

// Writes a config.dat holding only general/log (and general/memory when given).
inline void write_settings(const std::string& log, const std::string& memory = "") {
  std::string json = "{\"general\": {\"log\": \"" + log + "\"";
  if (!memory.empty()) json += ", \"memory\": \"" + memory + "\"";
  json += "}}";
  write_file(home() / ".ombrix" / "config.dat", json);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> log_lines() { return lines_of(read_file(trenka::sys::log_path())); }

inline std::vector<std::filesystem::path> entries_of(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

// Starts the library in application mode for the length of a scope.
class AppSession {
 public:
  explicit AppSession(const char* argv0 = "/opt/ombrix/bin/ombrix_app") : argv0_(argv0) {
    unsetenv("XDG_DATA_HOME");
    char* argv[] = {argv0_.data(), nullptr};
    trenka::init_app(1, argv);
  }
  ~AppSession() { trenka::shut(); }
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

 private:
  std::string argv0_;
};

}  // namespace ombrix::test
