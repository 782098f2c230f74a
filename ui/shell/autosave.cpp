#include "ui/shell/autosave.h"

#include <exception>
#include <string>

#include "base/services/log.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "ui/charts/printer.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/status.h"

namespace selkar {
namespace {

Autosave::time_point clock_now() {
  return Autosave::now != nullptr ? Autosave::now() : std::chrono::steady_clock::now();
}

// Counting starts at library load.
Autosave::time_point last_autosave = std::chrono::steady_clock::now();

}  // namespace

void Autosave::restart(time_point at) { last_autosave = at; }

bool Autosave::run() {
  const std::int64_t period = autosave_period_s.load(std::memory_order_relaxed);
  if (period <= 0) return false;
  const time_point now = clock_now();
  if (now < last_autosave + std::chrono::seconds(period)) return false;
  last_autosave = now;
  // The script printer needs the interpreter lock, which a running job holds.
  if (Status::running_jobs.load() > 0) return false;

  const std::string stamp = trenka::utc::now_as_str_02();
  const std::filesystem::path& cache = trenka::sys::cache_path();
  last_model = cache / ("autosave_" + stamp + ".txt");
  last_script = cache / ("autosave_" + stamp + ".py");
  try {
    tb3::json::save(last_model);
    tb4::pn::PrinterPYC printer(0.0, 0.0, true, true);
    printer.save_all(last_script);
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Autosave failed: {:s}", e.what());
  }
  return true;
}

}  // namespace selkar
