#pragma once
// Test support: every GoogleTest test runs with HOME set to a fresh temporary
// folder (made before the test, removed after it), so nothing touches the real
// per-user folder and tests never see each other's files.
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::test {

// The current test's HOME folder.
const std::filesystem::path& home();

// Folder of fixture files written by third-party tools (build/fixtures).
std::filesystem::path fixtures_dir();

// The source tree's root, for checked-in test data.
std::filesystem::path source_dir();

// A fresh empty folder under the current HOME.
std::filesystem::path scratch_dir(const std::string& name);

// Writes bytes to a file, creating parent folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);

// Bytes as lower-case hex digits, two a byte: any bytes on one line of a text
// table that a Python check reads back with bytes.fromhex.
std::string hex(std::string_view bytes);

}  // namespace ombrix::test
