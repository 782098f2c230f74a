/*
 * Replaces Xlib's error and I/O error handlers with ones that log and decide. on_error gets a
 * verdict from judge, builds the line with describe from Xlib's error text and a request name, and
 * either logs a warning and returns or logs a fatal line and exits. on_io_error always logs the
 * lost connection and exits. Exit flushes stdio and then calls _exit(1).
 */
#include "ui/shell/x_errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/services/format.h"
#include "base/services/log.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlibint.h>  // the display's resource ids and extensions; last: it defines min and max

namespace selkar::x_errors {
namespace {

// Major opcodes from 128 up belong to extensions in the X protocol; lower ones are core requests.
constexpr int first_extension_request = 128;
constexpr int text_size = 256;

// Xlib's text for an error code, as its default handler prints it.
std::string error_text(Display* display, int code) {
  char text[text_size] = "";
  // XGetErrorText leaves the buffer empty when it has no text, which gives the "error N" form.
  XGetErrorText(display, code, text, sizeof text);
  return text[0] != '\0' ? trenka::format("{:s} ({:d})", std::string_view(text), code)
                         : trenka::format("error {:d}", code);
}

// The request's name from Xlib's error database ("X_SendEvent"), an
// extension's from its name and minor code; its numbers always.
std::string request_text(Display* display, int major, int minor) {
  char key[text_size] = "";
  // For a core request the database key is the bare major number.
  std::snprintf(key, sizeof key, "%d", major);
  const char* extension = nullptr;
  if (major >= first_extension_request) {
    for (const _XExtension* e = display->ext_procs; e != nullptr; e = e->next) {
      if (e->codes.major_opcode == major && e->name != nullptr) {
        extension = e->name;
        // An extension's key is its name and minor opcode, for example "NAME.3".
        std::snprintf(key, sizeof key, "%s.%d", extension, minor);
        break;
      }
    }
  }
  char name[text_size] = "";
  // The empty default leaves name empty when the database has no entry.
  XGetErrorDatabaseText(display, "XRequest", key, "", name, sizeof name);
  // An extension without a database entry is still named by its extension name and minor opcode.
  if (name[0] == '\0' && extension != nullptr) std::snprintf(name, sizeof name, "%s.%d", extension, minor);
  // Neither found: only the numbers, as "request 140.3".
  if (name[0] == '\0') return trenka::format("request {:d}.{:d}", major, minor);
  return trenka::format("{:s} ({:d}.{:d})", std::string_view(name), major, minor);
}

[[noreturn]] void end_process() {
  // Flushes stdio before _exit, which skips atexit handlers and static destructors.
  std::fflush(nullptr);
  _exit(1);
}

int on_error(Display* display, XErrorEvent* event) {
  const verdict_t verdict =
      judge(event->error_code, event->resourceid, display->resource_base, display->resource_mask);
  const std::string line = describe(verdict, error_text(display, event->error_code),
                                    request_text(display, event->request_code, event->minor_code), event->resourceid);
  if (verdict == verdict_t::ignore) {
    trenka::log::write(trenka::log::warn, line);
    // Returning from the handler lets Xlib carry on as if nothing happened.
    return 0;
  }
  trenka::log::write(trenka::log::fatal, line);
  end_process();
}

int on_io_error(Display* display) {
  // errno is read first, before the logging calls can change it.
  const int code = errno;
  trenka::log::write_format(trenka::log::fatal,
                            "Fatal X error: the connection to display '{:s}' was lost ({:s}) after request {:d}",
                            std::string_view(DisplayString(display)), std::string_view(std::strerror(code)),
                            static_cast<std::uint64_t>(NextRequest(display) - 1));
  end_process();
}

}  // namespace

verdict_t judge(int code, unsigned long resource, unsigned long base, unsigned long mask) {
  // Window 0 is none at all: asking about it is this program's own fault.
  const bool foreign = resource != 0 && (resource & ~mask) != base;
  // Only BadWindow can be ignored; a foreign resource with any other error is still fatal.
  return code == BadWindow && foreign ? verdict_t::ignore : verdict_t::fatal;
}

std::string describe(verdict_t verdict, const std::string& error, const std::string& request, unsigned long resource) {
  if (verdict == verdict_t::ignore) {
    return trenka::format("X error {:s} on {:s} about window {:#x}, which another program made: ignored", error,
                          request, resource);
  }
  return trenka::format("Fatal X error {:s} on {:s} about resource {:#x}", error, request, resource);
}

void install(GLFWwindow* window) {
  if (window == nullptr || glfwGetX11Display() == nullptr) return;
  // Both handlers are process-wide for Xlib, not tied to this one window.
  XSetErrorHandler(on_error);
  XSetIOErrorHandler(on_io_error);
}

}  // namespace selkar::x_errors
