#pragma once
// Stand-in for the status bar: the calls the rest of the window makes, with
// their threading (other threads hand the text to the main thread through the
// task queue). A message is logged and kept as the current one; nothing is
// drawn and nothing fades. The real status bar replaces this file.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace selkar {

class Status {
 public:
  enum class kind_t { none, done, fail, hint };

  // Any thread.
  static void show_text_done(std::string_view text);
  static void show_text_fail(std::string_view text);
  static void show_text_hint(std::string_view text);

  // Main thread.
  static void set_text_done(std::string_view text);
  static void set_text_fail(std::string_view text);
  // Nothing while a done or fail message shows.
  static void set_text_hint(std::string_view text);

  // Counts a running Python job; the job runs the returned function when it ends.
  static std::function<void()> push_processing();

  // The message showing (main thread); `clear` hides it.
  static kind_t kind();
  static const std::string& text();
  static void clear();

  static inline std::atomic<int> running_jobs{0};
};

}  // namespace selkar
