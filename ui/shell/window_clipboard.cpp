/*
 * Routes ImGui's clipboard calls through window_clipboard_t, which copies with the GLFW back end's
 * own set function and remembers the text and the selection owner seen right after. A paste
 * returns the kept text while that owner still holds CLIPBOARD; otherwise it asks the reader for
 * the selection. The answer is cached per ImGui frame number. install saves the back end's
 * functions into one file-level record and puts get_text and set_text in their place; uninstall
 * restores them and resets that record.
 */
#include "ui/shell/window_clipboard.h"

#include <imgui.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/services/log.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
// Xlib's type macro; below, Status is the status bar.
#undef Status

namespace selkar {

window_clipboard_t::window_clipboard_t(clipboard_port_t port) : port_(std::move(port)) {}

void window_clipboard_t::copy(const char* text) {
  // A null text is kept as an empty string.
  kept_ = text != nullptr ? text : "";
  // The owner returned here is compared on every later paste to tell whether our copy still holds
  // the clipboard.
  kept_owner_ = port_.write(kept_.c_str());
  // A copy makes any cached answer stale, even within the same frame.
  answered_ = false;
}

const char* window_clipboard_t::paste(int frame) {
  // A second paste in the same frame gets the same answer without asking the owner again.
  if (answered_ && answered_frame_ == frame) return answer_.c_str();
  silent_ = false;
  // An owner of 0 is never taken as ours, so before any copy a paste always reads.
  if (kept_owner_ != 0 && port_.owner() == kept_owner_) {
    answer_ = kept_;
  } else {
    ombrix::selection::read_t got = port_.read();
    answer_ = std::move(got.text);
    // Only a text outcome keeps the text; any other outcome pastes nothing.
    if (got.outcome != ombrix::selection::outcome_t::text) answer_.clear();
    if (got.outcome == ombrix::selection::outcome_t::no_answer) {
      // silent_ is reset at the start of every fresh paste, so it describes this frame's read
      // only.
      silent_ = true;
      trenka::log::write(trenka::log::warn, clipboard_silent_text);
      Status::show_text_fail(clipboard_silent_text);
    } else if (got.outcome == ombrix::selection::outcome_t::no_display) {
      trenka::log::write(trenka::log::warn, "The clipboard could not be read: the display could not be opened");
    }
  }
  answered_ = true;
  answered_frame_ = frame;
  return answer_.c_str();
}

// True only for the frame that got the silent answer.
bool window_clipboard_t::silent(int frame) const { return answered_ && answered_frame_ == frame && silent_; }

namespace window_clipboard {
namespace {

// The back end's functions and data are kept so that copy can still call them and uninstall can
// restore them.
struct installed_t {
  ImGuiContext* context = nullptr;
  const char* (*backend_get)(void*) = nullptr;
  void (*backend_set)(void*, const char*) = nullptr;
  void* backend_data = nullptr;
  std::unique_ptr<ombrix::selection::clipboard_reader_t> reader;
  std::optional<window_clipboard_t> clipboard;
};
installed_t installed;

// The frame count keys the per-frame cache.
const char* get_text(void*) { return installed.clipboard->paste(ImGui::GetFrameCount()); }

void set_text(void*, const char* text) { installed.clipboard->copy(text); }

}  // namespace

void install(GLFWwindow* window) {
  Display* display = window != nullptr ? glfwGetX11Display() : nullptr;
  // Without an X11 display or an ImGui context nothing is replaced, and the back end keeps the
  // clipboard.
  if (display == nullptr || ImGui::GetCurrentContext() == nullptr) return;
  ImGuiIO& io = ImGui::GetIO();
  installed.context = ImGui::GetCurrentContext();
  installed.backend_get = io.GetClipboardTextFn;
  installed.backend_set = io.SetClipboardTextFn;
  installed.backend_data = io.ClipboardUserData;
  // The reader connects by the display's name, opening a connection separate from GLFW's.
  installed.reader = std::make_unique<ombrix::selection::clipboard_reader_t>(DisplayString(display));
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  clipboard_port_t port;
  // Asked on GLFW's own connection, right behind its claim of the clipboard.
  port.write = [display, clipboard](const char* text) {
    installed.backend_set(installed.backend_data, text);
    // CLIPBOARD is the atom interned just above.
    return static_cast<unsigned long>(XGetSelectionOwner(display, clipboard));
  };
  // Owner checks on paste go through the reader's connection, not GLFW's.
  port.owner = [] { return installed.reader->owner(); };
  port.read = [] {
    trace_method_t trace("Clipboard", "read");
    return installed.reader->read();
  };
  installed.clipboard.emplace(std::move(port));
  io.GetClipboardTextFn = get_text;
  io.SetClipboardTextFn = set_text;
}

void uninstall() {
  if (!installed.clipboard) return;
  // The saved functions are restored only into the context they came from.
  if (ImGui::GetCurrentContext() == installed.context) {
    ImGuiIO& io = ImGui::GetIO();
    io.GetClipboardTextFn = installed.backend_get;
    io.SetClipboardTextFn = installed.backend_set;
  }
  // Resetting the record drops the reader and the clipboard object with it.
  installed = installed_t{};
}

bool silent() {
  // A null context means no frame count to ask about, so false.
  return installed.clipboard && ImGui::GetCurrentContext() != nullptr &&
         installed.clipboard->silent(ImGui::GetFrameCount());
}

}  // namespace window_clipboard

}  // namespace selkar
