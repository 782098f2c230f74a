/*
 * Loads the update library, calls its exported function for the latest version, parses the answer
 * as three dot-separated numbers and compares it with the built version. check returns 0, 1 or 2
 * and may throw; check_version_library catches everything and stores nothing itself, while
 * check_for_new_version puts the result in AppWindow::version_state. start_version_check runs that
 * on a detached thread and counts running checks in an atomic. A newer version queues a task that
 * shows a desktop notification when the id's low two bits are both zero.
 */
#include "ui/shell/version_check.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "base/python/loader.h"
#include "base/services/log.h"
#include "base/services/num.h"
#include "base/services/sys.h"
#include "platform/desktop/notify.h"
#include "platform/os/file_trust.h"
#include "ui/shell/app_window.h"
#include "ui/shell/tasks.h"
#include "ui/shell/trace.h"
#include "ui/shell/version.h"

namespace selkar {
namespace {

constexpr const char* export_name = "GetLatestVersion";
// At most five digits, so a part is at most 99999 and value * 10 + digit stays far from int
// overflow.
constexpr std::size_t max_part_digits = 5;
// A mask of the id's two lowest bits.
constexpr std::uint64_t one_in_four = 3;

// Raised before the thread starts and lowered when it ends, so a running check is visible at once.
std::atomic<int> checks_running{0};

using get_latest_t = const char* (*)();

// Reads the number at `text[pos]` up to '.' or the end.
std::optional<int> read_part(std::string_view text, std::size_t& pos) {
  // For "24.12.0" from pos 0 this reads 24 and stops with pos at the '.', 2.
  const std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && text[pos] != '.') {
    const char c = text[pos];
    // A sixth digit is refused here, before it is added.
    if (c < '0' || c > '9' || pos - start >= max_part_digits) return std::nullopt;
    value = value * 10 + (c - '0');
    ++pos;
  }
  // An empty part, as in "24..0" or a trailing ".", gives nothing.
  if (pos == start) return std::nullopt;
  return value;
}

// The answer copied at once, at most one character past the cap.
std::string copy_answer(const char* answer) {
  if (answer == nullptr) return {};
  // Reads at most cap + 1 characters, so a longer answer comes out one too long and parse_version
  // refuses it.
  return std::string(answer, strnlen(answer, version_answer_cap + 1));
}

void post_notification(const std::string& version) {
  // The lambda holds its own copy of the version string.
  tasks::push([version] {
    const std::uint64_t id = notification_id != nullptr ? notification_id() : trenka::num::create_id();
    // Id 8 has low bits 0 and shows the notification; id 5 has 1 and returns.
    if ((id & one_in_four) != 0) return;
    std::string text = "Download the new version " + version;
    if (!download_address.empty()) text += " at " + download_address;
    show_notification("Version " + version + " is available", text);
  });
}

int check(const std::filesystem::path& library) {
  std::error_code error;
  // The error_code overload does not throw: a missing or unreadable path is simply no answer.
  if (!std::filesystem::exists(library, error)) return 0;
  if (const std::string why = ombrix::os::untrusted_reason(library); !why.empty()) {
    trenka::log::write_format(trenka::log::warn, "Not loading '{:s}': {:s}", library.string(), why);
    return 0;
  }
  std::string answer;
  {
    // The answer is copied inside this block, while the loader still exists.
    trenka::dll::Loader loader(library);
    const auto get_latest = reinterpret_cast<get_latest_t>(loader.symbol(export_name));
    // Thrown out of check and turned into an error log line and 0 by check_version_library.
    if (get_latest == nullptr) throw std::runtime_error(std::string("Could not load function '") + export_name + "'");
    answer = copy_answer(get_latest());
  }
  const std::optional<version_t> latest = parse_version(answer);
  if (!latest) {
    trenka::log::write(trenka::log::info, "Couldn't fetch latest version");
    return 0;
  }
  // The defaulted comparison goes major, then minor, then patch: 24.11.9 is below 24.12.0, and an
  // equal version counts as up to date.
  if (*latest <= version_t{version_major, version_minor, version_patch}) {
    trenka::log::write(trenka::log::info, "ombrix is up-to-date");
    return 1;
  }
  log_format(trenka::log::info, "Latest version available is {:s}", answer);
  post_notification(answer);
  return 2;
}

}  // namespace

std::optional<version_t> parse_version(std::string_view text) {
  // Empty text, or text longer than the cap, is refused before any parsing.
  if (text.empty() || text.size() > version_answer_cap) return std::nullopt;
  std::size_t pos = 0;
  version_t v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      // Each part after the first must follow a '.'.
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const std::optional<int> part = read_part(text, pos);
    if (!part) return std::nullopt;
    *parts[i] = *part;
  }
  if (pos != text.size()) return std::nullopt;
  return v;
}

int check_version_library(const std::filesystem::path& library) {
  try {
    return check(library);
  } catch (const std::exception& e) {
    // Any other exception type is dropped silently; both paths return 0.
    trenka::log::write(trenka::log::error, e.what());
  } catch (...) {
  }
  return 0;
}

void check_for_new_version() {
  trace_t trace("check_for_new_version");
  AppWindow::version_state = check_version_library(trenka::sys::app_path() / update_library);
}

void start_version_check() {
  // Counted before the thread is built, so version_check_running is true as soon as this returns.
  checks_running.fetch_add(1);
  try {
    std::thread([] {
      trenka::sys::set_thread_name("version check");
      check_for_new_version();
      checks_running.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    checks_running.fetch_sub(1);
  }
}

bool version_check_running() { return checks_running.load() > 0; }

void show_notification(std::string_view title, std::string_view text) {
  trace_t trace("show_notification");
  const std::string app = std::string(product_name) + " " + version_text;
  // The callback receives the exit status of the notify-send run; a non-zero status is logged.
  const int error = ombrix::desktop::notify(app, title, text, [](int status) {
    if (status != 0)
      trenka::log::write_format(trenka::log::info, "No desktop notification shown (notify-send ended with {:d})",
                                status);
  });
  // A non-zero return is an errno-style code, logged through the generic category's message.
  if (error != 0)
    trenka::log::write_format(trenka::log::info, "No desktop notification shown (notify-send: {:s})",
                              std::generic_category().message(error));
}

}  // namespace selkar
