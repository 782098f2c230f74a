/*
 * Writes formatted lines to the trenka log, and traces scopes through two RAII types that log an
 * "[enter]" line when built and a "[leave]" line when destroyed. Every write goes through a try
 * block that drops any exception, so a bad format or a failing log never escapes a caller,
 * including the tracers' destructors.
 */
#include "ui/shell/trace.h"

#include "base/services/format.h"
#include "base/services/log.h"

namespace selkar {

void log_format(trenka::log::severity_t severity, std::string_view format, std::string_view arg) {
  // A format or write failure is swallowed here, so the destructor paths below never throw.
  try {
    trenka::log::write(severity, trenka::fmt_ns::vformat(format, trenka::fmt_ns::make_format_args(arg)));
  } catch (...) {
  }
}

void trace_write(std::string_view format, std::string_view arg) { log_format(trenka::log::trace, format, arg); }

void log_debug(std::string_view format, std::string_view arg) { log_format(trenka::log::debug, format, arg); }

void trace_write2(std::string_view format, std::string_view arg1, std::string_view arg2) {
  try {
    trenka::log::write(trenka::log::trace,
                       trenka::fmt_ns::vformat(format, trenka::fmt_ns::make_format_args(arg1, arg2)));
  } catch (...) {
  }
}

// name_ is a view: the caller's string must outlive the tracer, because the destructor reads it
// again.
trace_t::trace_t(std::string_view name) : name_(name) { trace_write("{:s} [enter]", name_); }
trace_t::~trace_t() { trace_write("{:s} [leave]", name_); }

// Both views are kept for the destructor's "[leave]" line, so the strings must outlive the object.
trace_method_t::trace_method_t(std::string_view class_name, std::string_view method)
    : class_name_(class_name), method_(method) {
  trace_write2("{:s}.{:s} [enter]", class_name_, method_);
}
trace_method_t::~trace_method_t() { trace_write2("{:s}.{:s} [leave]", class_name_, method_); }

}  // namespace selkar
