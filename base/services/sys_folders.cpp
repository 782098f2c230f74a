// Per-user and program folders, their migration from the older place, and the
// start-up removal of old log and cache entries and of half-written settings.
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "platform/os/file_system.h"
#include "platform/os/held_file.h"
#include "platform/os/module_path.h"
#include "platform/os/replace_file.h"
#include "platform/os/user_folder.h"

namespace trenka::sys {
namespace {

constexpr std::int64_t max_age_seconds = 604800;  // 7 days

struct folders_t {
  bool set = false;
  std::filesystem::path app, dll, home, dotombrix, python, example, cache, config, logs, log,
      minidump, plugin, quick;
  std::string user;
};

folders_t& folders() {
  static auto& f = lasting<folders_t>();
  return f;
}

std::filesystem::path program_folder(std::string_view argv0) {
  if (argv0.empty()) return {};
  auto slash = argv0.rfind('/');
  if (slash != std::string_view::npos)
    return std::filesystem::path(std::string(argv0.substr(0, slash)));
  // Started through PATH: the name alone says nothing about the folder.
  return ombrix::os::executable_file().parent_path();
}

// Copies the older per-user folder to `target` through a temporary sibling, so a
// failed copy never leaves a half-filled folder behind. False on failure.
bool migrate(const std::filesystem::path& old, const std::filesystem::path& target) {
  std::error_code ec;
  auto temp = target;
  temp += fmt_ns::format(".migrating-{}", static_cast<long>(getpid()));
  std::filesystem::remove_all(temp, ec);
  ec.clear();
  std::filesystem::copy(old, temp, std::filesystem::copy_options::recursive, ec);
  if (!ec) std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove_all(temp, ignored);
    return false;
  }
  return true;
}

void self_address() {}

// Creates a per-user folder (an existing one is no error). Start-up cannot go
// on without it: the error names the folder and why it cannot be used.
void make_folder(const std::filesystem::path& dir) {
  const auto fail = [&](std::string_view why) {
    throw std::runtime_error(fmt_ns::format("Per-user folder '{:s}' cannot be used: {:s}", dir.string(), why));
  };
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) fail("it is a file, not a folder");
  std::filesystem::create_directories(dir, ec);
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    fail("no permission to create it");
  } else if (ec == std::errc::read_only_file_system) {
    fail("it is on a read-only file system");
  } else if (ec == std::errc::not_a_directory) {
    fail("a part of its path is a file, not a folder");
  } else if (ec) {
    fail(ec.message());
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    fail(errno == EROFS ? "it is on a read-only file system" : "it is read-only (no permission to write in it)");
  }
}

// Entries a running process holds (the private copy of a plug-in it mapped)
// stay, however old.
void cleanup_folder(const std::filesystem::path& folder, std::int64_t now) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    auto info = ombrix::os::query_file(entry.path());
    if (!info.ok || now - info.created <= max_age_seconds) continue;
    ombrix::os::remove_unless_held(entry.path());
  }
}

}  // namespace

const std::filesystem::path& app_path() { return folders().app; }
const std::filesystem::path& dll_path() { return folders().dll; }
const std::filesystem::path& home_path() { return folders().home; }
const std::filesystem::path& dotombrix_path() { return folders().dotombrix; }
const std::filesystem::path& python_path() { return folders().python; }
const std::filesystem::path& example_path() { return folders().example; }
const std::filesystem::path& cache_path() { return folders().cache; }
const std::filesystem::path& config_path() { return folders().config; }
const std::filesystem::path& logs_path() { return folders().logs; }
const std::filesystem::path& log_path() { return folders().log; }
const std::filesystem::path& minidump_path() { return folders().minidump; }
const std::filesystem::path& plugin_path() { return folders().plugin; }
const std::filesystem::path& quick_path() { return folders().quick; }
std::string_view user_name() { return folders().user; }

void reset_paths() { folders() = folders_t{}; }

void init_app(std::string_view argv0) {
  auto& f = folders();
  if (f.set) return;
  f.set = true;
  f.app = program_folder(argv0);
  f.dll = ombrix::os::library_file(reinterpret_cast<const void*>(&self_address)).parent_path();
  f.user = ombrix::os::user_name();
  f.home = ombrix::os::home_folder();
  f.python = f.app / "python";
  f.dotombrix = f.home / ".ombrix";

  auto old = ombrix::os::old_data_folder() / ".ombrix";
  std::error_code ec;
  bool old_exists = std::filesystem::exists(old, ec);
  if (ec) {
    f.dotombrix = old;
  } else if (old_exists && !std::filesystem::exists(f.dotombrix, ec) && !ec) {
    if (!migrate(old, f.dotombrix)) f.dotombrix = old;
  }

  f.cache = f.dotombrix / "cache";
  f.config = f.dotombrix / "config.dat";
  f.logs = f.dotombrix / "logs";
  f.log = f.logs / ("log " + utc::now_as_str_03() + ".txt");
  f.example = f.app / "examples";
  f.plugin = f.dotombrix / "plugins";
  f.minidump = f.logs / ("minidump " + utc::now_as_str_03() + ".dmp");
  f.quick = f.dotombrix / "quick";

  for (const auto* dir : {&f.dotombrix, &f.cache, &f.logs, &f.plugin, &f.quick}) make_folder(*dir);
}

void cleanup() { cleanup(static_cast<std::int64_t>(std::time(nullptr))); }

void cleanup(std::int64_t now_seconds) {
  cleanup_folder(logs_path(), now_seconds);
  cleanup_folder(cache_path(), now_seconds);
  // A store killed mid-write leaves its sibling of the settings file behind.
  if (!config_path().empty()) ombrix::os::remove_stale_siblings(config_path());
}

}  // namespace trenka::sys
