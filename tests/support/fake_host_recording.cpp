/*
 * Implements a recording interpreter host for tests. run_text and run_file append a call_t under
 * mutex_ and wake waiters on arrived_. The workspace list is guarded by the recursive workspace_
 * mutex, which gil_ensure holds until gil_release. Tests read calls() as a copy, block in
 * wait_for_calls, and steer the answers through initialized, run_text_code, start_failure and
 * on_run_text.
 */
#include "tests/support/fake_host_recording.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

namespace ombrix::test {
namespace {

// Upper limit for wait_for_calls: a test that expects calls which never come fails after this long
// instead of hanging.
constexpr std::chrono::seconds calls_bound{20};
constexpr std::size_t thread_name_size = 16;

std::string current_thread_name() {
  // Linux caps thread names at 15 characters plus the terminator, so 16 bytes hold any name; a
  // failed query yields an empty name.
  std::array<char, thread_name_size> name{};
  if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0) return {};
  return name.data();
}

}  // namespace

std::vector<RecordingHost::call_t> RecordingHost::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy so callers can inspect it while other threads keep recording.
  return calls_;
}

bool RecordingHost::wait_for_calls(std::size_t n) const {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wakeups and calls that arrived before the wait; the result is
  // false only when the bound passes with fewer than n calls.
  return arrived_.wait_for(lock, calls_bound, [&] { return calls_.size() >= n; });
}

void RecordingHost::record(call_t call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Notifying after the lock is released lets woken waiters take mutex_ at once.
  arrived_.notify_all();
}

std::shared_ptr<FakeObject> RecordingHost::add_object(const std::string& name, const std::string& type) {
  auto object = std::make_shared<FakeObject>(name, type);
  std::lock_guard lock(workspace_);
  objects_.push_back(object);
  return object;
}

void RecordingHost::remove_object(std::string_view name) {
  std::lock_guard lock(workspace_);
  std::erase_if(objects_, [&](const auto& object) { return object->get_name() == name; });
}

int RecordingHost::gil_ensure() {
  // Stays locked until gil_release, so objects() callers get the list exclusively; because the
  // mutex is recursive, find_by_name and the workspace methods still work on the same thread in
  // the meantime.
  workspace_.lock();
  return 0;
}

void RecordingHost::gil_release() { workspace_.unlock(); }

void RecordingHost::initialize_full() {
  if (!start_failure.empty()) throw std::runtime_error(start_failure);
  initialized = true;
}

std::shared_ptr<python::IPythonWrapObject> RecordingHost::find_by_name(const char* name) {
  std::lock_guard lock(workspace_);
  for (const auto& object : objects_) {
    if (object->get_name() == name) return object;
  }
  return nullptr;
}

std::shared_ptr<python::IPythonWrapObject> RecordingHost::find_container() {
  std::lock_guard lock(workspace_);
  for (const auto& object : objects_) {
    if (std::string_view(object->get_type_name()) == "Container") return object;
  }
  return nullptr;
}

std::uint8_t RecordingHost::assign(std::string_view, double* data, std::uint64_t) {
  // Takes the buffer, frees it and reports failure with 255.
  std::free(data);
  return 255;
}

std::uint8_t RecordingHost::set_attr(std::string_view, std::string_view, double* data, std::uint64_t) {
  std::free(data);
  return 255;
}

std::int8_t RecordingHost::run_file(std::string_view path) {
  record({"run_file", std::string(path), false, current_thread_name()});
  return initialized ? 0 : -1;
}

std::uint8_t RecordingHost::run_text(std::string_view text, bool record_text) {
  // Runs before the call is recorded and without mutex_ held, so the hook may change the workspace
  // or call calls().
  if (on_run_text) on_run_text(text);
  record({"run_text", std::string(text), record_text, current_thread_name()});
  // An uninitialized host answers 255; otherwise it returns the preset code.
  return initialized ? run_text_code : 255;
}

}  // namespace ombrix::test
