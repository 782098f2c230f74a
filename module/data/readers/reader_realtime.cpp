/*
 * Gives each live connection its own data path, built from the current time and a process-wide
 * counter, and forwards start and stop to the plug-in's Start and Stop. The running flag keeps
 * each Start paired with one Stop, and the destructor stops a running source and logs any failure
 * instead of throwing.
 */
#include "module/data/readers/reader_realtime.h"

#include <atomic>
#include <exception>

#include "base/python/plugin_contract.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/utc.h"

namespace morvit::rd {

std::string make_live_path() {
  // Atomic and static, so concurrent connections in one process still get distinct numbers.
  static std::atomic<std::uint64_t> connections{0};
  // Pre-increment, so the first path ends in "_1", the second in "_2".
  return trenka::format("{:s}_{:d}", trenka::utc::now_as_str_02(), ++connections);
}

ReaderPluginDLLRealTime::ReaderPluginDLLRealTime(const std::filesystem::path& plugin)
    : ReaderPluginDLL(make_live_path(), plugin) {}

ReaderPluginDLLRealTime::~ReaderPluginDLLRealTime() {
  if (!running_) return;
  // A destructor must not throw, so a failing Stop is only logged.
  try {
    stop();
  } catch (const std::exception& e) {
    trenka::log::write(trenka::log::warn, e.what());
  }
}

void ReaderPluginDLLRealTime::start() {
  if (running_) return;
  const auto call = function_as<Start_t>("Start");
  check_result(call(data_text().c_str()), "Start");
  // Set only after the result check, so a Start that fails the check leaves the source stopped.
  running_ = true;
}

void ReaderPluginDLLRealTime::stop() {
  if (!running_) return;
  const auto call = function_as<Stop_t>("Stop");
  // Whatever Stop answers, the source counts as stopped: a second Stop would
  // only fail again.
  running_ = false;
  check_result(call(data_text().c_str()), "Stop");
}

}  // namespace morvit::rd
