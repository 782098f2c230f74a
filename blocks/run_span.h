#pragma once
// How long a run is and what its recording takes, for processing to refuse a
// run before it starts and for the execution model to size its buffers.
//
// Step k runs at t = ti + k * ts for every k whose t is not above tf within
// t's grid tolerance (base/services/grid_time.h), so that 0 .. 1 by 0.1 has 11
// steps and a run from one recorded stamp to another has a step on each. Each
// to_workspace block records one value a step; all of them share one buffer
// of step times.
#include <cstdint>
#include <optional>
#include <string>

namespace trenka::exec {

// Longer runs are refused rather than left to exhaust memory or time.
inline constexpr double k_max_steps = 1e9;

// The steps of a run; empty when the times give none or too many (the span
// reaches k_max_steps). The times themselves are judged beforehand.
std::optional<std::uint64_t> step_count(double ti, double tf, double ts);

// The steps the times ask for, whatever their number: infinite when the
// quotient overflows, NaN when the times give none (a negative span).
double steps_asked(double ti, double tf, double ts);

// Bytes of the recorded series of `recorders` to_workspace blocks over
// `steps` steps: their values and the step times they share.
std::uint64_t recording_bytes(std::uint64_t steps, std::uint64_t recorders);

// The same for a number of steps past what 64 bits hold, in doubles.
double recording_bytes(double steps, std::uint64_t recorders);

// Bytes a run may take for its recording: the memory budget of loaded data
// (the machine's memory while no budget is set) and what the process's own
// limits still leave.
std::uint64_t recording_room();

// Why a run whose recording takes more than `room` bytes is refused, with the
// estimate.
std::string recording_refusal(std::uint64_t steps, std::uint64_t recorders, std::uint64_t room);

// Why a run of `steps` steps (from k_max_steps on) is refused, with what its
// recording would take: the recording's refusal when it would not fit in
// `room` either.
std::string run_length_refusal(double steps, std::uint64_t recorders, std::uint64_t room);

}  // namespace trenka::exec
