/*
 * Computes a run's step count and the memory its recording needs, and words the texts for refusing
 * a run. step_count starts from the floor of (tf - ti) / ts and moves the last index up or down by
 * grid_not_past, so rounding in the quotient neither drops nor adds a final step. steps_asked
 * gives an unbounded estimate in doubles for the refusal texts. recording_bytes counts one double
 * per step for each recorder plus the shared times, and recording_room bounds it by the memory
 * budget and the address space.
 */
#include "blocks/run_span.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/services/grid_time.h"
#include "base/services/mem.h"
#include "platform/os/memory_info.h"

namespace trenka::exec {

namespace {

constexpr double k_step_tolerance = 4.0 * DBL_EPSILON;
constexpr std::uint64_t k_sample_bytes = sizeof(double);
constexpr double k_mib = 1024.0 * 1024.0;

}  // namespace

std::optional<std::uint64_t> step_count(double ti, double tf, double ts) {
  const double span = (tf - ti) / ts;
  // The negated tests also reject NaN, as when tf equals ti and ts is 0, giving 0 / 0.
  if (!(span >= 0.0) || !(span < k_max_steps)) return std::nullopt;
  // The last k whose time is not above tf within that time's tolerance.
  const auto within = [&](std::uint64_t k) { return num::grid_not_past(ti + static_cast<double>(k) * ts, tf, ts); };
  auto last = static_cast<std::uint64_t>(std::floor(span));
  while (within(last + 1)) ++last;
  while (last > 0 && !within(last)) --last;
  // Indices 0 through last make last + 1 steps; 0 to 1 by 0.1 ends with last at 10, giving 11.
  return last + 1;
}

double steps_asked(double ti, double tf, double ts) {
  const double span = (tf - ti) / ts;
  if (!(span >= 0.0)) return std::numeric_limits<double>::quiet_NaN();
  // Enlarging the span slightly before the floor counts a final step that rounding left just
  // short, approximating step_count without its grid test.
  return std::floor(span * (1.0 + k_step_tolerance)) + 1.0;
}

std::uint64_t recording_bytes(std::uint64_t steps, std::uint64_t recorders) {
  if (recorders == 0) return 0;
  constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t series = recorders + 1;  // the values, and the shared times
  // Compares by division before multiplying, so steps * series * 8 never wraps; an overflow
  // reports the 64-bit maximum. 1000 steps with 2 recorders give 1000 * 3 * 8 = 24000 bytes.
  if (steps > limit / series / k_sample_bytes) return limit;
  return steps * series * k_sample_bytes;
}

std::uint64_t recording_room() {
  std::uint64_t budget = mem::memory_bank.load();
  // A zero budget means none is set and a zero machine total means unknown; the last fallback
  // leaves only the address-space limit.
  if (budget == 0) budget = ombrix::os::total_physical_memory();
  if (budget == 0) budget = std::numeric_limits<std::uint64_t>::max();
  return std::min(budget, ombrix::os::address_space_room());
}

std::string recording_refusal(std::uint64_t steps, std::uint64_t recorders, std::uint64_t room) {
  const double need = static_cast<double>(recording_bytes(steps, recorders)) / k_mib;
  return fmt::format(
      "the recording would not fit in memory: {:d} steps of {:d} recorded series and their times take an estimated "
      "{:.0f} MiB, {:.0f} MiB can be used",
      steps, recorders, need, static_cast<double>(room) / k_mib);
}

double recording_bytes(double steps, std::uint64_t recorders) {
  if (recorders == 0) return 0.0;
  return steps * static_cast<double>(recorders + 1) * static_cast<double>(k_sample_bytes);
}

std::string run_length_refusal(double steps, std::uint64_t recorders, std::uint64_t room) {
  const double need = recording_bytes(steps, recorders);
  const std::string count = std::isfinite(steps) ? fmt::format("{:.0f}", steps) : std::string("countless");
  const std::string estimate = std::isfinite(need) ? fmt::format("{:.0f}", need / k_mib) : std::string("countless");
  const std::string detail =
      fmt::format("{:s} steps of {:d} recorded series and their times take an estimated {:s} MiB, {:.0f} MiB can be used",
                  count, recorders, estimate, static_cast<double>(room) / k_mib);
  // The negated test also catches a NaN need. Memory is named as the reason when the recording
  // alone would not fit, otherwise the step limit.
  if (!(need <= static_cast<double>(room))) return "the recording would not fit in memory: " + detail;
  return fmt::format("the run would take too many steps: {:s}; a run takes fewer than {:.0f} steps", detail,
                     k_max_steps);
}

}  // namespace trenka::exec
