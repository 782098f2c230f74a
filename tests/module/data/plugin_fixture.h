#pragma once
// Shared set-up of the plug-in reader tests: the library started in module
// mode (per-test plug-ins folder under HOME), a bank, the Python table bound
// to the embedded interpreter, and helpers that install the project's test
// plug-ins (tests/base/python/test_reader_plugin.c, steered by a settings file
// beside each copy) and Python plug-ins into the plug-ins folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/python/capi.h"
#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/exc.h"
#include "base/services/sys.h"
#include "module/data/bank.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

// The message and code of what `step` throws; empty message when nothing.
struct failure_t {
  std::string message;
  int code = 0;
};

template <typename F>
failure_t failure_of(F step) {
  try {
    step();
  } catch (const trenka::exc::error_t& e) {
    return {e.what(), e.code()};
  } catch (const std::exception& e) {
    return {e.what(), 0};
  }
  return {};
}

class PluginReaders : public ::testing::Test {
 public:
  // The calls the test plug-in recorded ("record_calls"), one per line.
  static std::vector<std::string> calls(const std::filesystem::path& plugin) {
    std::vector<std::string> lines;
    std::istringstream in(ombrix::test::read_file(plugin.string() + ".calls"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 protected:
  void SetUp() override {
    trenka::init_pyd();
    python::capi::bind_from_process();
    rd::bank = std::make_unique<rd::Bank>();
    ASSERT_FALSE(folder().empty());
    std::filesystem::create_directories(folder());
  }
  void TearDown() override {
    rd::bank.reset();
    trenka::shut();
  }

  static std::filesystem::path folder() { return trenka::sys::plugin_path(); }

  // Copies a build of the test plug-in into the plug-ins folder as `name`,
  // steered by `settings` ("key=value" lines); returns its path.
  static std::filesystem::path install_native(const char* build, const std::string& name, const std::string& settings) {
    const auto file = folder() / name;
    std::filesystem::copy_file(build, file, std::filesystem::copy_options::overwrite_existing);
    ombrix::test::write_file(file.string() + ".cfg", settings);
    return file;
  }

  static std::filesystem::path install_python(const std::string& name, const std::string& source) {
    const auto file = folder() / name;
    ombrix::test::write_file(file, source);
    return file;
  }

  // The selected preset's values.
  static void use_preset(const std::map<std::string, std::string>& values) {
    trenka::config::config_t cfg;
    cfg.presets.push_back({"test", {values.begin(), values.end()}});
    cfg.preset = 0;
    trenka::config::save_unsafe(cfg);
  }

  // A data file the test plug-in reads: names, then rows.
  static std::filesystem::path data_file(const std::string& name, const std::string& text) {
    const auto file = ombrix::test::home() / name;
    ombrix::test::write_file(file, text);
    return file;
  }
};

}  // namespace morvit::test
