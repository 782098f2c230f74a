#pragma once
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace trenka::exc {

// The library's error: constructing one writes its message to the log at
// severity error; copies write nothing.
class error_t : public std::exception {
 public:
  explicit error_t(std::string_view message);
  error_t(std::string_view message, int code);
  error_t(const error_t&) = default;
  error_t& operator=(const error_t&) = default;
  ~error_t() override = default;

  const char* what() const noexcept override { return message_.c_str(); }
  int code() const noexcept { return code_; }

 private:
  std::string message_;
  int code_ = 0;
};

// An allocation refused before it was made (more than the memory budget can
// hold): a std::bad_alloc that says what and how much. Constructing one writes
// its message to the log at severity error.
class memory_t : public std::bad_alloc {
 public:
  explicit memory_t(std::string_view message);
  memory_t(const memory_t&) = default;
  memory_t& operator=(const memory_t&) = default;
  ~memory_t() override = default;

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Thrown to abandon an operation; the catcher does what the message names.
// Not an error: logged at severity info.
class control_t : public std::exception {
 public:
  explicit control_t(std::string_view message);
  control_t(const control_t&) = default;
  control_t& operator=(const control_t&) = default;
  ~control_t() override = default;

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A wait given up because a signal asked the thread to stop (Ctrl+C). Not a
// std::exception, as an interrupt is no failure of the operation: handlers of
// failures let it pass on to the caller that answers the signal.
struct interrupt_t {};

// Writes a text backtrace of the calling thread to sys::minidump_path(); no
// memory contents are written. Reports nothing when the file cannot be made.
void minidump();

}  // namespace trenka::exc
