#pragma once
// The new-version check: on a thread of its own at start-up, asks the update
// library (librelvane.so in the program folder, loaded only when the file is
// trusted) for the latest version and compares it with ours. The answer is
// read as MAJOR.MINOR.PATCH; anything else counts as no answer. A newer
// version shows in the version area and, on about one start in four, as a
// desktop notification posted to the main thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace selkar {

struct version_t {
  int major = 0;
  int minor = 0;
  int patch = 0;
  auto operator<=>(const version_t&) const = default;
};

inline constexpr std::size_t version_answer_cap = 32;

// "24.12.0" -> {24, 12, 0}; nothing for any other shape, a longer text than
// the cap, or a part above 99999.
std::optional<version_t> parse_version(std::string_view text);

// The library's file name in the program folder.
inline constexpr const char* update_library = "librelvane.so";

// The whole check against one library file: 0 no answer (or no file), 1 up
// to date, 2 newer; logs as it goes and posts the notification task. Throws
// nothing.
int check_version_library(const std::filesystem::path& library);

// The thread body: check_version_library on the program folder's library,
// result in AppWindow::version_state.
void check_for_new_version();
// Starts the check on its own thread, counted by version_check_running.
void start_version_check();
bool version_check_running();

// A desktop notification (main thread), through the platform's seam.
void show_notification(std::string_view title, std::string_view text);

// The id source of the one-in-four draw; tests replace it.
inline std::uint64_t (*notification_id)() = nullptr;

}  // namespace selkar
