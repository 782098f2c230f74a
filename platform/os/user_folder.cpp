/*
 * Finds the home folder, the older per-user data folder and the login name of the effective user.
 * For folders the environment is tried first, and for the name the password database is tried
 * first.
 */
#include "platform/os/user_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ombrix::os {
namespace {

constexpr std::size_t pw_buffer_fallback = 16384;

// Runs f on the password entry of the effective user; false when there is none.
template <typename F>
bool with_password_entry(F&& f) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no bound, and the fixed size then stands in.
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : pw_buffer_fallback);
  passwd entry{};
  passwd* found = nullptr;
  // A nonzero return is an error, and a null result means there is no entry for the id. In both
  // cases f is not run.
  if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) {
    return false;
  }
  f(*found);
  return true;
}

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

}  // namespace

std::filesystem::path home_folder() {
  std::string home = env_text("HOME");
  if (!home.empty()) return home;
  with_password_entry([&](const passwd& pw) {
    if (pw.pw_dir != nullptr) home = pw.pw_dir;
  });
  return home;
}

std::filesystem::path old_data_folder() {
  std::string xdg = env_text("XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME is ignored.
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  return home_folder() / ".local" / "share";
}

std::string user_name() {
  std::string name;
  with_password_entry([&](const passwd& pw) {
    if (pw.pw_name != nullptr) name = pw.pw_name;
  });
  // The fallback to $USER applies only when the database has no entry or no name.
  if (name.empty()) name = env_text("USER");
  return name;
}

}  // namespace ombrix::os
