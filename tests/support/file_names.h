#pragma once
// One file named every way a user's setting may name it, and the working
// folder that relative names are read against.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace ombrix::test {

// The working folder for one scope; the one before comes back at its end.
class working_folder_t {
 public:
  explicit working_folder_t(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~working_folder_t() { std::filesystem::current_path(previous_); }
  working_folder_t(const working_folder_t&) = delete;
  working_folder_t& operator=(const working_folder_t&) = delete;

 private:
  std::filesystem::path previous_;
};

// A name of the file "real/tags.tsv" of a folder: `make` makes what the name
// goes through in the folder and returns the name (relative ones are read
// from the folder as the working folder).
struct file_name_case_t {
  const char* name;
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
};

inline void PrintTo(const file_name_case_t& c, std::ostream* os) { *os << c.name; }

// The test name of a (name, whether the file is made) parameter.
inline std::string name_and_made(const ::testing::TestParamInfo<std::tuple<file_name_case_t, bool>>& info) {
  const auto& [row, made] = info.param;
  return std::string(row.name) + (made ? "Made" : "NotYetMade");
}

// Directly, relative, with dot parts, through a link (absolute, relative, to
// a link) and through a linked folder.
inline std::vector<file_name_case_t> names_of_one_file() {
  namespace fs = std::filesystem;
  return {
      {"Direct", [](const fs::path& f) { return f / "real" / "tags.tsv"; }},
      {"Relative", [](const fs::path&) { return fs::path("real/tags.tsv"); }},
      {"DotParts", [](const fs::path& f) { return f / "real" / "." / ".." / "real" / "tags.tsv"; }},
      {"LinkAbsolute",
       [](const fs::path& f) {
         fs::create_symlink(f / "real" / "tags.tsv", f / "link.tsv");
         return f / "link.tsv";
       }},
      {"LinkRelativeNamedRelative",
       [](const fs::path& f) {
         fs::create_symlink("real/tags.tsv", f / "link.tsv");
         return fs::path("link.tsv");
       }},
      {"ThroughALinkedFolder",
       [](const fs::path& f) {
         fs::create_directory_symlink(f / "real", f / "shared");
         return f / "shared" / "tags.tsv";
       }},
      {"LinkToALink",
       [](const fs::path& f) {
         fs::create_symlink("real/tags.tsv", f / "middle.tsv");
         fs::create_symlink("middle.tsv", f / "link.tsv");
         return f / "link.tsv";
       }},
  };
}

}  // namespace ombrix::test
