#pragma once
// ImGui's clipboard in the window, installed right after the GLFW back end's
// init, so that every copy and every paste of every field goes through it:
//   copy:  the back end's own write (GLFW's helper window takes the
//          clipboard), then the text and the clipboard's owner kept;
//   paste: while that owner still holds the clipboard, the kept text at once;
//          else a timed read on an X connection of its own
//          (platform/selection/clipboard_reader.h), never GLFW's, whose
//          requests GLFW would only answer in a later turn of the loop.
// The reads of one ImGui frame share one answer: a field and the code around
// it that both look at one Ctrl+V ask the owner once. An owner that does not
// answer in time gives an empty paste, with one warning in the log and in the
// status bar. A close asked meanwhile (the close button, SIGTERM, SIGINT)
// waits in its queue or flag and is carried out by the loop's next turn.
#include <functional>
#include <string>

#include "platform/selection/clipboard_reader.h"

struct GLFWwindow;

namespace selkar {

inline constexpr const char* clipboard_silent_text = "The clipboard's owner did not answer; nothing was pasted";

// What the window's clipboard uses outside itself (GLFW and the reader for
// the window, fakes for tests).
struct clipboard_port_t {
  // Copies `text` and returns the clipboard's owner right after.
  std::function<unsigned long(const char* text)> write;
  // The clipboard's owner now (0: nobody).
  std::function<unsigned long()> owner;
  std::function<ombrix::selection::read_t()> read;
};

class window_clipboard_t {
 public:
  explicit window_clipboard_t(clipboard_port_t port);

  void copy(const char* text);
  // The text a paste in ImGui frame `frame` gets; valid until the next call.
  const char* paste(int frame);
  // The paste of frame `frame` found an owner that did not answer.
  bool silent(int frame) const;

 private:
  clipboard_port_t port_;
  std::string kept_;
  unsigned long kept_owner_ = 0;
  bool answered_ = false;
  int answered_frame_ = 0;
  std::string answer_;
  bool silent_ = false;
};

namespace window_clipboard {

// Puts ImGui's clipboard functions of the current context on the window's
// clipboard; the back end's copy stays inside it. Nothing without an X11 window.
void install(GLFWwindow* window);
// The back end's functions back, the connection closed.
void uninstall();
// The paste of the current ImGui frame found an owner that did not answer
// (it said so already); false where nothing is installed.
bool silent();

}  // namespace window_clipboard

}  // namespace selkar
