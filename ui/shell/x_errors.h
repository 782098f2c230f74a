#pragma once
// The window's own X error handlers. Xlib's default ones end the process on
// any error, and GLFW puts the default back after its own checks while it
// creates the window and the context, so these go in once both exist:
//   an error about a window another client made (a drag source that went
//   away before its status message arrived, a selection requestor gone
//   before its reply) is one warning and is otherwise ignored: the drop or
//   the paste it belonged to does not happen;
//   any other error, and a lost connection to the display, is one fatal log
//   line naming the error and the request, then exit code 1.
// The handlers ask the server nothing: they read Xlib's error texts and the
// display's own fields only.
#include <string>

struct GLFWwindow;

namespace selkar::x_errors {

enum class verdict_t { ignore, fatal };

// An X error of `code` about `resource`: ignored when it says a window does
// not exist and that window lies outside the client's own resource ids
// (`base` with the bits of `mask`), so another client made it.
verdict_t judge(int code, unsigned long resource, unsigned long base, unsigned long mask);

// The log line for an error: "X error <error> on <request> about <resource>",
// then what is done about it.
std::string describe(verdict_t verdict, const std::string& error, const std::string& request, unsigned long resource);

// Installs both handlers on the window's display. Nothing without a window.
void install(GLFWwindow* window);

}  // namespace selkar::x_errors
