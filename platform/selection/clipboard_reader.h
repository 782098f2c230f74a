#pragma once
// The text of the X11 clipboard (the CLIPBOARD selection), read with time
// limits on an X connection of the reader's own, so that an owner that never
// answers costs a bounded wait and nothing else: no other connection is read,
// and no other program is run.
//
// A read asks the owner to convert the selection to UTF8_STRING, then to
// STRING (Latin-1, turned into UTF-8) when it refuses, into a property of an
// InputOnly window of the reader's own; the answer is that property, read and
// deleted. An INCR answer is followed chunk by chunk through PropertyNotify
// until the empty chunk that ends it. Each answer (the first and every chunk)
// must come within `limits_t::answer`, the whole read within
// `limits_t::whole`; the reader waits in poll() on its connection's
// descriptor, going on after a signal until an answer or a limit. After a
// read that did not end with an answer the connection is closed and opened
// again for the next one, so a late answer never reaches a later read.
//
// Leaves out: other selections (PRIMARY), other targets (TEXT, COMPOUND_TEXT,
// MIME types), owning or writing a selection, MULTIPLE, request timestamps
// (requests say CurrentTime), telling a stopped owner from a dead one, and
// any limit on the size of an answer other than the time it takes. One
// thread uses a reader at a time.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace ombrix::selection {

struct limits_t {
  std::chrono::milliseconds answer{3000};  // the first answer and every INCR chunk
  std::chrono::milliseconds whole{10000};  // the whole read
};

enum class outcome_t {
  text,        // `text` holds the owner's text (possibly empty)
  no_text,     // nobody owns the clipboard, or its owner offers no text
  no_answer,   // no answer within a limit, the owner gone, or a transfer cut short
  no_display,  // the display could not be opened
};

struct read_t {
  outcome_t outcome = outcome_t::no_text;
  std::string text;  // UTF-8
};

// Latin-1 bytes (the STRING target) as UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

class clipboard_reader_t {
 public:
  // `display` names the X display as XOpenDisplay takes it ("" for $DISPLAY).
  // Nothing is opened before the first call.
  explicit clipboard_reader_t(std::string display, limits_t limits = {});
  ~clipboard_reader_t();
  clipboard_reader_t(const clipboard_reader_t&) = delete;
  clipboard_reader_t& operator=(const clipboard_reader_t&) = delete;

  // The window that owns the clipboard now; 0 for nobody (or no display).
  unsigned long owner();
  read_t read();

 private:
  struct connection_t;
  bool open();
  void drop();

  std::string display_;
  limits_t limits_;
  std::unique_ptr<connection_t> connection_;
};

}  // namespace ombrix::selection
