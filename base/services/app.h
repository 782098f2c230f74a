#pragma once
// Start-up and shut-down of the base library.
//
//   init_app / init_pyd
//     -> run mode, "C" locale, srand
//     -> sys::init_app (folders, migration), main thread, thread name
//     -> log::start_session, mem::init, network start (application only)
//     -> sys::cleanup
//   shut
//     -> Python host released, network stopped, "End of session", logger dropped
//
// A start-up after `shut` starts the library afresh (folders are computed again),
// so one process can run several sessions one after another.
#include <cstdint>

namespace trenka {

// 0 not initialised, 1 application, 2 module.
inline constexpr std::uint8_t run_mode_none = 0;
inline constexpr std::uint8_t run_mode_app = 1;
inline constexpr std::uint8_t run_mode_pyd = 2;
extern std::uint8_t run_mode;

// Start-up in application mode (also the command-line mode); only argv[0] is read.
// Throws std::filesystem::filesystem_error when a per-user folder cannot be made.
void init_app(int argc, char** argv);
// Start-up in module mode: no program folder, no network start.
void init_pyd();
// Shut-down; may be called more than once. With `release_host` false the
// Python host is left alone (a job still runs in it; the process ends next).
void shut(bool release_host = true);

bool is_app();
bool is_pyd();

// Steps that services built elsewhere in the library add to start-up and
// shut-down; each registers itself once while the library loads.
namespace lifecycle {
using step_t = void (*)();
// Called first by `shut`: releases the Python host.
void set_host_release(step_t release);
// `start` runs at start-up in application mode; `stop` runs at shut-down when
// `start` ran.
void set_network(step_t start, step_t stop);
}  // namespace lifecycle

}  // namespace trenka
