#pragma once
// Trace lines of the library: "{:s} [enter]" / "{:s} [leave]" and
// "{:s}.{:s} [enter]" / "{:s}.{:s} [leave]" at severity trace. The line is
// formatted whatever the log threshold; the log decides whether it is written.
#include <string_view>

#include "base/services/log.h"

namespace selkar {

void trace_write(std::string_view format, std::string_view arg);
void trace_write2(std::string_view format, std::string_view arg1, std::string_view arg2);
// Formats with one argument and writes at severity debug ("Opening file '{:s}'").
void log_debug(std::string_view format, std::string_view arg);
// Formats with one argument and writes at the given severity.
void log_format(trenka::log::severity_t severity, std::string_view format, std::string_view arg);

class trace_t {
 public:
  explicit trace_t(std::string_view name);
  ~trace_t();
  trace_t(const trace_t&) = delete;
  trace_t& operator=(const trace_t&) = delete;

 private:
  std::string_view name_;
};

class trace_method_t {
 public:
  trace_method_t(std::string_view class_name, std::string_view method);
  ~trace_method_t();
  trace_method_t(const trace_method_t&) = delete;
  trace_method_t& operator=(const trace_method_t&) = delete;

 private:
  std::string_view class_name_;
  std::string_view method_;
};

}  // namespace selkar
