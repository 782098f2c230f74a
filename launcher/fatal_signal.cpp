/*
 * Installs handlers that turn five fatal signals, and std::terminate through SIGABRT, into one log
 * line and exit code 1. The handler builds the line in a stack buffer using only put and
 * put_unsigned: a local time stamp worked out from CLOCK_REALTIME plus the UTC offset taken at
 * installation, then format_fatal_message. It then writes the line to the log's descriptor and
 * calls _exit. install_fatal_handlers must run first, because it sets both the offset and the
 * alternate stack the handler runs on.
 */
#include "launcher/fatal_signal.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "base/services/log.h"

namespace ombrix::launcher {
namespace {

struct fatal_signal_t {
  int number;
  const char* name;
};

// Both the installation loop and signal_name walk this table, so a signal added here is caught and
// named alike.
constexpr std::array<fatal_signal_t, 5> fatal_signals{{
    {SIGSEGV, "SIGSEGV"},
    {SIGBUS, "SIGBUS"},
    {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},
    {SIGABRT, "SIGABRT"},
}};

// Large enough for the handler's own frames when the thread's stack is gone.
constexpr std::size_t alt_stack_size = 64 * 1024;
// Static storage, so the handler has room even when the faulting thread's stack is exhausted.
alignas(16) char alt_stack[alt_stack_size];

// The local time's offset from UTC, taken at installation (localtime is not
// async-signal-safe).
long utc_offset_s = 0;

// Appends text to out[pos..size).
std::size_t put(char* out, std::size_t size, std::size_t pos, std::string_view text) {
  for (char c : text) {
    // One byte is kept for the terminator, so pos must be below size. With size 8 and pos 6, one
    // character is written and writing stops at pos 7.
    if (pos + 1 >= size) break;
    out[pos++] = c;
  }
  out[pos] = '\0';
  return pos;
}

std::size_t put_unsigned(char* out, std::size_t size, std::size_t pos, std::uintmax_t value, unsigned base,
                         int min_digits = 1) {
  // Digits are collected lowest first and then written in reverse, padded to min_digits. For
  // example, 7 in base 10 with min_digits 2 is written as "07".
  char digits[32];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0 && n < 32);
  while (n < min_digits && n < 32) digits[n++] = '0';
  while (n > 0 && pos + 1 < size) out[pos++] = digits[--n];
  out[pos] = '\0';
  return pos;
}

const char* signal_name(int signal) {
  for (const auto& s : fatal_signals) {
    if (s.number == signal) return s.name;
  }
  // Signals outside the table, such as one passed to format_fatal_message directly, are named
  // "unknown".
  return "unknown";
}

// "YYYYmmdd HHMMSS" of the local time, from the days-to-civil conversion.
std::size_t put_time_stamp(char* out, std::size_t size, std::size_t pos) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long t = static_cast<long long>(now.tv_sec) + utc_offset_s;
  long long days = t / 86400;
  long long secs = t % 86400;
  // Division truncates toward zero, so a negative t is corrected to floor division: t = -1 gives
  // days -1 and secs 86399.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // Days-to-civil conversion on a calendar shifted to start on 0000-03-01, so the leap day ends
  // each year. Tracing t = 0: days becomes 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, d
  // 1, m 1, y 1970.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  pos = put_unsigned(out, size, pos, static_cast<std::uintmax_t>(y), 10, 4);
  pos = put_unsigned(out, size, pos, static_cast<std::uintmax_t>(m), 10, 2);
  pos = put_unsigned(out, size, pos, static_cast<std::uintmax_t>(d), 10, 2);
  pos = put(out, size, pos, " ");
  pos = put_unsigned(out, size, pos, static_cast<std::uintmax_t>(secs / 3600), 10, 2);
  pos = put_unsigned(out, size, pos, static_cast<std::uintmax_t>(secs / 60 % 60), 10, 2);
  return put_unsigned(out, size, pos, static_cast<std::uintmax_t>(secs % 60), 10, 2);
}

extern "C" void on_fatal_signal(int signal, siginfo_t* info, void*) {
  char line[256];
  std::size_t pos = put_time_stamp(line, sizeof line, 0);
  pos = put(line, sizeof line, pos, " ## signal ## fatal ## ");
  // Only a fault the kernel raised has an address.
  const std::uintptr_t address =
      info != nullptr && info->si_code > 0 ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
  // Only the space left in line is offered, and the returned length is added to pos.
  pos += format_fatal_message(signal, address, line + pos, sizeof line - pos);
  pos = put(line, sizeof line, pos, "\n");
  const int fd = trenka::log::file_descriptor();
  std::size_t done = 0;
  // write may write only part of the line, so it is repeated for the rest. An error or zero stops
  // it, since nothing more can be done in a handler.
  while (done < pos) {
    const ssize_t n = write(fd, line + done, pos - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // _exit skips atexit handlers and destructors, which could allocate or lock.
  _exit(1);
}

// abort raises SIGABRT, so an uncaught exception ends in the same handler and log line.
[[noreturn]] void on_terminate() { std::abort(); }

}  // namespace

std::size_t format_fatal_message(int signal, std::uintptr_t address, char* out, std::size_t size) {
  // put always writes a terminator at out[pos], so a zero-size buffer must not be touched.
  if (size == 0) return 0;
  std::size_t pos = put(out, size, 0, "Fatal signal ");
  pos = put_unsigned(out, size, pos, static_cast<std::uintmax_t>(signal), 10);
  pos = put(out, size, pos, " (");
  pos = put(out, size, pos, signal_name(signal));
  pos = put(out, size, pos, ") at 0x");
  return put_unsigned(out, size, pos, address, 16);
}

void install_fatal_handlers() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The offset is read once, so a change of offset later, such as daylight saving, does not show
  // in later stamps.
  if (localtime_r(&now, &local) != nullptr) utc_offset_s = local.tm_gmtoff;

  stack_t stack{};
  stack.ss_sp = alt_stack;
  stack.ss_size = sizeof alt_stack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  // SA_ONSTACK makes the handler use alt_stack. SA_SIGINFO supplies the siginfo that holds the
  // fault address.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const auto& s : fatal_signals) sigaction(s.number, &action, nullptr);
  std::set_terminate(on_terminate);
}

}  // namespace ombrix::launcher
