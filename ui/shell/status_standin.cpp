/*
 * Keeps the last status message in a function-local record and logs it, done and hint at info and
 * fail at warn severity; nothing fades, so a message stays until it is replaced or cleared.
 * Setters run on the main thread, and show_text_* from other threads queue a call that owns a copy
 * of the text.
 */
#include "ui/shell/status_standin.h"

#include <string>

#include "base/services/log.h"
#include "base/services/sys.h"
#include "ui/shell/redraw.h"
#include "ui/shell/tasks.h"
#include "ui/shell/trace.h"

namespace selkar {

namespace {

struct message_t {
  Status::kind_t kind = Status::kind_t::none;
  std::string text;
};

message_t& current() {
  static message_t m;
  return m;
}

void set(Status::kind_t kind, std::string_view text, trenka::log::severity_t severity) {
  // The text is copied, so the caller's view may die after the call returns.
  current() = {kind, std::string(text)};
  log_format(severity, "Status: {:s}", text);
  raise_frames_100();
}

// On the main thread at once, from any other through the queue.
void show(void (*setter)(std::string_view), std::string_view text) {
  if (trenka::sys::is_thread_main()) {
    setter(text);
    return;
  }
  tasks::push([setter, copy = std::string(text)] { setter(copy); });
}

}  // namespace

void Status::show_text_done(std::string_view text) {
  trace_t trace("show_text_done");
  show(&Status::set_text_done, text);
}

void Status::show_text_fail(std::string_view text) {
  trace_t trace("show_text_fail");
  show(&Status::set_text_fail, text);
}

void Status::show_text_hint(std::string_view text) {
  trace_t trace("show_text_hint");
  show(&Status::set_text_hint, text);
}

void Status::set_text_done(std::string_view text) { set(kind_t::done, text, trenka::log::info); }
void Status::set_text_fail(std::string_view text) { set(kind_t::fail, text, trenka::log::warn); }
// Checked on the main thread, where the message lives: a hint never replaces
// a done or fail message.
void Status::set_text_hint(std::string_view text) {
  // With no fading, a done or fail message blocks every hint until clear runs; a hint may still
  // replace an earlier hint.
  if (current().kind == kind_t::done || current().kind == kind_t::fail) return;
  set(kind_t::hint, text, trenka::log::info);
}

std::function<void()> Status::push_processing() {
  running_jobs.fetch_add(1);
  return [] {
    running_jobs.fetch_sub(1);
    raise_frames_2();
  };
}

Status::kind_t Status::kind() { return current().kind; }
const std::string& Status::text() { return current().text; }
void Status::clear() { current() = {}; }

}  // namespace selkar
