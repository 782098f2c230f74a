// Lookups over the registered series, in the registry's own order.
//
// Patterns run on the standard library's breadth-first matcher, whose depth of
// recursion is bound by the pattern, not by the text it is matched against;
// back-references (which need the depth-first one) and patterns longer than
// kLongestPattern are refused as invalid. A search is a whole match of the
// pattern between two runs of any characters, which the matcher does in one
// pass instead of one pass per starting position.
#include <Python.h>

#include <regex>
#include <string>

#include "module/data/bank.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::rd {

namespace {

constexpr std::size_t kLongestPattern = 1000;

constexpr auto kSyntax = std::regex_constants::ECMAScript | std::regex_constants::__polynomial;

// Throws std::regex_error for an invalid pattern.
std::regex compile(const char* pattern) {
  if (std::char_traits<char>::length(pattern) > kLongestPattern) {
    throw std::regex_error(std::regex_constants::error_complexity);
  }
  return std::regex(pattern, kSyntax);
}

// Matches a text that contains a match of the (valid) pattern.
std::regex compile_anywhere(const char* pattern) {
  return std::regex(std::string("[\\s\\S]*(?:") + pattern + ")[\\s\\S]*", kSyntax);
}

// The search of find and list alike: the whole main name matches, or the
// full name holds a match.
struct search_t {
  explicit search_t(const char* pattern) : whole(compile(pattern)), anywhere(compile_anywhere(pattern)) {}
  bool operator()(const TimeSeries& s) const {
    return std::regex_match(s.main_name, whole) || std::regex_match(s.full_name, anywhere);
  }
  std::regex whole;
  std::regex anywhere;
};

}  // namespace

std::shared_ptr<TimeSeries> Bank::find_variable(const char* name) const {
  const std::string_view wanted(name);
  for (const auto& [id, s] : series) {
    if (s && (s->full_name == wanted || s->main_name == wanted)) return s;
  }
  return nullptr;
}

std::shared_ptr<TimeSeries> Bank::find_regex(const char* pattern) const {
  try {
    const search_t matches(pattern);
    for (const auto& [id, s] : series) {
      if (s && matches(*s)) return s;
    }
  } catch (const std::exception&) {
    raise_error(PyExc_Exception, "Invalid regular expression: {:s}", pattern);
  }
  return nullptr;
}

std::vector<std::shared_ptr<TimeSeries>> Bank::list_regex(const char* pattern) const {
  std::vector<std::shared_ptr<TimeSeries>> found;
  try {
    const search_t matches(pattern);
    for (const auto& [id, s] : series) {
      if (s && matches(*s)) found.push_back(s);
    }
  } catch (const std::exception&) {
    raise_error(PyExc_Exception, "Invalid regular expression: {:s}", pattern);
    found.clear();
  }
  return found;
}

}  // namespace morvit::rd
