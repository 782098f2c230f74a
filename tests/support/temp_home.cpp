/*
 * Gives each GoogleTest test its own temporary HOME through a listener, and offers file helpers
 * that work under it. The listener creates the folder in OnTestStart and removes it in OnTestEnd,
 * so home and scratch_dir are meaningful only while a test runs. current_home is the one path both
 * sides share.
 */
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ombrix::test {
namespace {

std::filesystem::path& current_home() {
  // A function-local static, so the path exists before the first listener call regardless of
  // static initialisation order.
  static std::filesystem::path home;
  return home;
}

// Gives each test its own HOME and removes it afterwards.
class TempHomeListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is held in a
    // writable std::string.
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    current_home() = pattern;
    setenv("HOME", pattern.c_str(), 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ec;
    // Owner permissions are added back before removing, so a folder whose bits a test took away
    // can still be walked and deleted; errors go to `ec` and are ignored.
    std::filesystem::permissions(current_home(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(current_home(), ec);
    current_home().clear();
  }
};

}  // namespace

void install_temp_home_listener() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener);
}

const std::filesystem::path& home() { return current_home(); }

std::filesystem::path fixtures_dir() { return OMBRIX_FIXTURES_DIR; }

std::filesystem::path source_dir() { return OMBRIX_SOURCE_DIR; }

std::filesystem::path scratch_dir(const std::string& name) {
  auto dir = current_home() / name;
  // A folder of that name left by an earlier call is removed first, so the result is always empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so an open failure and a write failure both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  // A missing file leaves the stream unopened; copying its rdbuf then inserts nothing, and the
  // result is an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char c : bytes) {
    // High nibble first: the byte 0xA5 becomes "a5".
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

}  // namespace ombrix::test
