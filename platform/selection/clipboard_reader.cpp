/*
 * Reads the X11 clipboard as UTF-8 text over a lazily opened connection that has its own hidden
 * window. read() asks the owner for UTF8_STRING and then STRING, and waits in
 * connection_t::wait_for for the matching SelectionNotify. It reads the answer with take() and
 * follows INCR transfers in take_increments. Each wait is capped by the nearer of the per-answer
 * and whole-read deadlines. A missed deadline drops the connection, so the next read reopens it.
 */
#include "platform/selection/clipboard_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace ombrix::selection {

namespace {

using steady = std::chrono::steady_clock;
using time_point_t = steady::time_point;

// Longest property read at once, in 32-bit units: the whole of any answer.
constexpr long whole_property = 0x1fffffff;
// Bytes below this are ASCII and are copied unchanged.
constexpr unsigned char latin1_high = 0x80;

enum atom_index_t : int { clipboard, utf8_string, incr, property, atom_count };
// The property is ours: the owner writes each answer there.
const char* atom_names[atom_count] = {"CLIPBOARD", "UTF8_STRING", "INCR", "OMBRIX_PASTE"};

struct property_t {
  Atom type = None;
  int format = 0;
  std::string bytes;
};

}  // namespace

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < latin1_high) {
      out.push_back(c);
    } else {
      // Bytes from 0x80 upward become two UTF-8 bytes. For example, 0xE9 gives 0xC0|3 = 0xC3 and
      // 0x80|0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

struct clipboard_reader_t::connection_t {
  Display* display = nullptr;
  Window window = None;
  Atom atoms[atom_count] = {};

  ~connection_t() {
    if (display != nullptr) XCloseDisplay(display);  // the window goes with it
  }

  // The next event that `wanted` accepts, before `until`; others are dropped.
  template <typename F>
  std::optional<XEvent> wait_for(F&& wanted, time_point_t until) {
    for (;;) {
      // Events Xlib has already queued would not wake poll, so they are drained first.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (wanted(event)) return event;
      }
      // The remaining time is rounded up, so 0.4 ms left waits 1 ms instead of ending the wait
      // early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      // A signal ends poll early: the wait goes on to its limit.
      if (poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return std::nullopt;
    }
  }

  // The answer property, read whole and deleted.
  property_t take() {
    property_t out;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Deleting on read (True) is also what tells an INCR sender to send its next chunk.
    if (XGetWindowProperty(display, window, atoms[property], 0, whole_property, True, AnyPropertyType, &out.type,
                           &out.format, &items, &after, &data) != Success) {
      return {};
    }
    if (data != nullptr) {
      // Only 8-bit data is kept. Other formats leave bytes empty, and read() then reports no text.
      if (out.format == 8) out.bytes.assign(reinterpret_cast<const char*>(data), items);
      XFree(data);
    }
    return out;
  }

  // The text of an INCR transfer, whose INCR property take() has deleted: one
  // chunk per new value of the property, until an empty one.
  std::optional<property_t> take_increments(std::chrono::milliseconds answer, time_point_t whole) {
    property_t text;
    for (;;) {
      const auto chunk_came = [this](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == atoms[property] &&
               e.xproperty.state == PropertyNewValue;
      };
      // Each chunk gets its own answer limit, but never past the whole-read deadline.
      if (!wait_for(chunk_came, std::min(steady::now() + answer, whole))) return std::nullopt;
      property_t chunk = take();
      // Type and format come from the last nonempty chunk. A transfer with no data keeps format 0
      // and so reads as no text.
      if (chunk.bytes.empty()) return text;
      text.type = chunk.type;
      text.format = chunk.format;
      text.bytes += chunk.bytes;
    }
  }
};

clipboard_reader_t::clipboard_reader_t(std::string display, limits_t limits)
    : display_(std::move(display)), limits_(limits) {}

clipboard_reader_t::~clipboard_reader_t() = default;

bool clipboard_reader_t::open() {
  if (connection_) return true;
  auto c = std::make_unique<connection_t>();
  c->display = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
  if (c->display == nullptr) return false;
  XSetWindowAttributes attributes{};
  // Only property changes are selected, since SelectionNotify arrives whatever the event mask is.
  attributes.event_mask = PropertyChangeMask;  // INCR chunks
  c->window = XCreateWindow(c->display, DefaultRootWindow(c->display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
  // With only_if_exists False, missing atoms are created, so the reader's own property always has
  // an atom.
  XInternAtoms(c->display, const_cast<char**>(atom_names), atom_count, False, c->atoms);
  connection_ = std::move(c);
  return true;
}

void clipboard_reader_t::drop() { connection_.reset(); }

unsigned long clipboard_reader_t::owner() {
  if (!open()) return None;
  return XGetSelectionOwner(connection_->display, connection_->atoms[clipboard]);
}

read_t clipboard_reader_t::read() {
  const time_point_t whole = steady::now() + limits_.whole;
  if (!open()) return {outcome_t::no_display, {}};
  connection_t& c = *connection_;
  // Whatever an earlier read left behind is not an answer to this one.
  XSync(c.display, True);
  if (XGetSelectionOwner(c.display, c.atoms[clipboard]) == None) return {};
  for (const Atom target : {c.atoms[utf8_string], Atom{XA_STRING}}) {
    XDeleteProperty(c.display, c.window, c.atoms[property]);
    XConvertSelection(c.display, c.atoms[clipboard], target, c.atoms[property], c.window, CurrentTime);
    XFlush(c.display);
    const auto answered = [&c, target](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == c.window &&
             e.xselection.selection == c.atoms[clipboard] && e.xselection.target == target;
    };
    const std::optional<XEvent> answer = c.wait_for(answered, std::min(steady::now() + limits_.answer, whole));
    if (!answer) {
      drop();
      return {outcome_t::no_answer, {}};
    }
    // After both targets are refused, the loop ends and read() returns no_text.
    if (answer->xselection.property == None) continue;  // refused: the next target
    std::optional<property_t> got = c.take();
    // An INCR type means the text follows in chunks. take() has already deleted the INCR property,
    // which starts the transfer.
    if (got->type == c.atoms[incr]) got = c.take_increments(limits_.answer, whole);
    if (!got) {
      drop();
      return {outcome_t::no_answer, {}};
    }
    if (got->format != 8) return {};
    // STRING answers are Latin-1 and are converted. Any other 8-bit type passes through unchanged.
    return {outcome_t::text, got->type == XA_STRING ? latin1_to_utf8(got->bytes) : std::move(got->bytes)};
  }
  return {};
}

}  // namespace ombrix::selection
