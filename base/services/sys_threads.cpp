/*
 * Records which thread is the main one and gives each thread a short label of its own;
 * set_thread_name sets both that label and the name the OS shows.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/services/sys.h"
#include "platform/os/thread_name.h"

namespace trenka::sys {
namespace {
// Zero means unset: is_thread_main is false on every thread until set_main_thread runs.
std::atomic<std::uint32_t> main_thread_id{0};
}  // namespace

void set_main_thread() { main_thread_id.store(ombrix::os::current_thread_id()); }

bool is_thread_main() {
  auto id = main_thread_id.load();
  return id != 0 && id == ombrix::os::current_thread_id();
}

namespace {

struct label_t {
  char text[thread_label_size];
  std::uint8_t size;
};
// Each thread has its own copy, starting empty.
thread_local label_t label{};

}  // namespace

// The view points into the calling thread's storage and changes with its next set_thread_label.
std::string_view thread_label() { return {label.text, label.size}; }

void set_thread_label(std::string_view text) {
  // Longer text is cut to thread_label_size bytes; no NUL is stored, size alone gives the length.
  label.size = static_cast<std::uint8_t>(std::min(text.size(), thread_label_size));
  std::copy_n(text.data(), label.size, label.text);
}

void set_thread_name(std::string_view name) {
  set_thread_label(name);
  ombrix::os::set_current_thread_name(name);
}

}  // namespace trenka::sys
