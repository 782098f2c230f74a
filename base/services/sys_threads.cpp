#include <atomic>
#include <cstdint>

#include "base/services/sys.h"
#include "platform/os/thread_name.h"

namespace trenka::sys {
namespace {
std::atomic<std::uint32_t> main_thread_id{0};
}  // namespace

void set_main_thread() { main_thread_id.store(ombrix::os::current_thread_id()); }

bool is_thread_main() {
  auto id = main_thread_id.load();
  return id != 0 && id == ombrix::os::current_thread_id();
}

std::string& thread_label() {
  thread_local std::string label;
  return label;
}

void set_thread_name(std::string_view name) {
  thread_label() = std::string(name);
  ombrix::os::set_current_thread_name(name);
}

}  // namespace trenka::sys
