#include "ui/shell/autosave.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <system_error>

#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "ui/charts/printer.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/status.h"

namespace selkar {
namespace {

// A test of several windows drives their autosave clocks together: the
// variable names a file holding the clock's time in seconds.
constexpr const char* test_clock_variable = "OMBRIX_TEST_AUTOSAVE_CLOCK";
// Names tried for one stamp before the autosave gives up.
constexpr int max_suffix = 1000;

Autosave::time_point test_clock(const char* file) {
  std::ifstream in(file);
  long long seconds = 0;
  in >> seconds;
  return Autosave::time_point{} + std::chrono::seconds(seconds);
}

Autosave::time_point clock_now() {
  if (Autosave::now != nullptr) return Autosave::now();
  static const char* const test_file = std::getenv(test_clock_variable);
  if (test_file != nullptr && *test_file != '\0') return test_clock(test_file);
  return std::chrono::steady_clock::now();
}

// Counting starts at library load.
Autosave::time_point last_autosave = clock_now();

// Creates `path` only when no file of that name exists (O_EXCL): of several
// windows, one takes the name. errno of the failure, 0 on success.
int create_new(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "wx");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  std::fclose(file);
  return 0;
}

// An empty file left by a save that did not write it.
void remove_if_empty(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 && !ec) std::filesystem::remove(path, ec);
}

}  // namespace

bool Autosave::claim(const std::filesystem::path& folder, const std::string& stamp, std::filesystem::path& model,
                     std::filesystem::path& script) {
  for (int k = 0; k < max_suffix; ++k) {
    const std::string base = k == 0 ? "autosave_" + stamp : trenka::format("autosave_{:s}_{:d}", stamp, k);
    const std::filesystem::path txt = folder / (base + ".txt");
    const std::filesystem::path py = folder / (base + ".py");
    // The script's name is tested first, so no model file is made for it.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(py, ec))) continue;
    const std::filesystem::path* failed = &txt;
    int error = create_new(txt);
    if (error == EEXIST) continue;
    if (error == 0) {
      failed = &py;
      error = create_new(py);
      if (error != 0) std::filesystem::remove(txt, ec);
      if (error == EEXIST) continue;
    }
    if (error != 0) {
      trenka::log::write_format(trenka::log::error, "Autosave failed: cannot create '{:s}': {:s}", failed->string(),
                                std::generic_category().message(error));
      return false;
    }
    model = txt;
    script = py;
    return true;
  }
  trenka::log::write_format(trenka::log::error, "Autosave failed: every name for '{:s}' is taken",
                            (folder / ("autosave_" + stamp)).string());
  return false;
}

void Autosave::restart(time_point at) { last_autosave = at; }

bool Autosave::run() {
  const std::int64_t period = autosave_period_s.load(std::memory_order_relaxed);
  if (period <= 0) return false;
  const time_point now = clock_now();
  if (now < last_autosave + std::chrono::seconds(period)) return false;
  last_autosave = now;
  // The script printer needs the interpreter lock, which a running job holds.
  if (Status::running_jobs.load() > 0) return false;

  if (!claim(trenka::sys::cache_path(), trenka::utc::now_as_str_02(), last_model, last_script)) return true;
  try {
    tb3::json::save(last_model);
    tb4::pn::PrinterPYC printer(0.0, 0.0, true, true);
    printer.save_all(last_script);
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Autosave failed: {:s}", e.what());
  }
  remove_if_empty(last_model);
  remove_if_empty(last_script);
  return true;
}

}  // namespace selkar
