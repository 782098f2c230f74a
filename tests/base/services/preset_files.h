#pragma once
// Test helper: a config.dat whose selected preset names one table file.
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/temp_home.h"

namespace ombrix::test {

// Writes config.dat with the log threshold `log` and the selected preset
// holding key = path.
inline void use_preset_file(std::string_view key, const std::filesystem::path& path, std::string_view log) {
  write_file(home() / ".ombrix" / "config.dat",
             R"({"general": {"log": ")" + std::string(log) + R"(", "preset": "default"}, "presets": {"default": {")" +
                 std::string(key) + R"(": ")" + path.string() + R"("}}})");
}

}  // namespace ombrix::test
