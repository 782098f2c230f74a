/*
 * Runs the HDF5 check program in a separate process under a time limit, and turns a failed start,
 * a timeout or an unexpected exit status into an error. check_hdf5_file adds a mutex-guarded set
 * of files that passed, keyed by path and file stamp, so the child runs once per unchanged file.
 * The program is looked up on the first run.
 */
#include "module/data/hdf5_check.h"

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "module/data/file_stamp.h"
#include "platform/os/child_process.h"
#include "platform/os/module_path.h"

namespace morvit::rd {
namespace {

namespace fs = std::filesystem;

// Walking a file of 10^5 objects takes well under a second.
constexpr std::chrono::milliseconds check_time_limit{30000};

// A file that passed, known by its path, size and modification time.
using passed_t = std::pair<std::string, file_stamp_t>;

struct passed_files_t {
  std::mutex mutex;
  std::set<passed_t> files;
};

passed_files_t& passed_files() {
  static passed_files_t passed;
  return passed;
}

bool identity_of(const fs::path& path, passed_t& out) {
  std::error_code ec;
  // The stamp is read through ec, so a file whose stamp cannot be read is checked every time and
  // never added to the set.
  out = {path.native(), file_stamp(path, ec)};
  return !ec;
}

// The program folder holds the module and the program; the test programs run
// from a folder beside it.
fs::path find_check_program() {
  // Finds the folder of the loaded module from the address of check_hdf5_file.
  const fs::path here = ombrix::os::library_file(reinterpret_cast<const void*>(&check_hdf5_file)).parent_path();
  for (const fs::path& folder : {here, here.parent_path() / "bin"}) {
    fs::path candidate = folder / hdf5_check_program;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  throw trenka::exc::error_t(
      trenka::format("The HDF5 check program '{:s}' is missing beside '{:s}'", hdf5_check_program, here.string()));
}

std::string damaged(const fs::path& path) {
  return trenka::format("File '{:s}' is damaged: reading it failed in the HDF5 library", path.string());
}

}  // namespace

void run_hdf5_check(const fs::path& path) {
  // As a function-local static, the search runs once; if it throws, the next call searches again.
  static const fs::path program = find_check_program();
  const ombrix::os::bounded_result_t result = ombrix::os::run_bounded(program, {path.string()}, check_time_limit);
  if (result.failed_step != nullptr) {
    throw trenka::exc::error_t(trenka::format("Could not start '{:s}' to check '{:s}' ({:s}, error {:d})",
                                              program.string(), path.string(), result.failed_step, result.error));
  }
  if (result.timed_out) {
    trenka::log::write_format(trenka::log::warn, "HDF5 check of '{:s}' ran out of time", path.string());
    throw trenka::exc::error_t(damaged(path));
  }
  // hdf5_check_refused passes here, because the reader reports the library's own error when it
  // opens the file.
  if (result.status != hdf5_check_walked && result.status != hdf5_check_refused) {
    trenka::log::write_format(trenka::log::warn, "HDF5 check of '{:s}' ended with status {:d}", path.string(),
                              result.status);
    throw trenka::exc::error_t(damaged(path));
  }
}

void check_hdf5_file(const fs::path& path) {
  passed_t identity;
  const bool known = identity_of(path, identity);
  if (known) {
    // The lock is released before the check runs, so two threads may both check the same new file;
    // the second insert then finds the entry already present.
    std::lock_guard lock(passed_files().mutex);
    if (passed_files().files.count(identity) != 0) return;
  }
  run_hdf5_check(path);
  if (known) {
    std::lock_guard lock(passed_files().mutex);
    passed_files().files.insert(identity);
  }
}

}  // namespace morvit::rd
