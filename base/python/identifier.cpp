#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/python/gil_scope.h"
#include "base/python/host.h"

namespace python {
namespace {

constexpr std::array<std::string_view, 35> keywords = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};

bool ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the UTF-8 sequence that starts at `i`, or 0 when it is not valid.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Whether the runtime accepts the character in an identifier (as its first
// character or a later one). Without a runtime nothing outside ASCII is.
bool python_accepts(std::string_view character, bool first) {
  return is_python_identifier(first ? std::string(character) : "_" + std::string(character));
}

// Keywords cannot be assigned to: "class" becomes "class_", per dotted part.
std::string avoid_keywords(const std::string& name) {
  std::string result;
  std::size_t start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    result += part;
    if (is_python_keyword(part)) result += '_';
    if (dot == std::string::npos) break;
    result += '.';
    start = dot + 1;
  }
  return result;
}

}  // namespace

bool is_python_identifier(std::string_view text) {
  if (python::Py_DecRef == nullptr) return false;
  gil_lock_t lock;
  PyObject* str = python::PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
  if (str == nullptr) {
    python::PyErr_Clear();
    return false;
  }
  PyObject* result = python::PyObject_CallMethod2(str, "isidentifier", nullptr);
  python::Py_DecRef(str);
  if (result == nullptr) {
    python::PyErr_Clear();
    return false;
  }
  const bool accepted = python::PyObject_IsTrue(result) == 1;
  python::Py_DecRef(result);
  return accepted;
}

std::string make_identifier(std::string_view text) {
  std::string source(text);
  std::erase(source, '\r');
  std::erase(source, '\n');
  std::erase(source, '"');
  if (source.empty()) return "_";

  std::string result;
  std::size_t i = 0;
  while (i < source.size()) {
    const bool first = result.empty();
    const auto c = static_cast<unsigned char>(source[i]);
    if (c < 0x80) {
      if (first && ascii_digit(c)) {
        result += '_';
        result += static_cast<char>(c);
      } else if (ascii_letter(c) || c == '_' || (!first && (ascii_digit(c) || c == '.'))) {
        result += static_cast<char>(c);
      } else {
        result += '_';
      }
      ++i;
      continue;
    }
    // One character outside ASCII is kept when the runtime accepts it, and
    // otherwise becomes one "_" (not one per byte, so that "Δp" and "Σp" do
    // not both become the same name).
    const std::size_t length = sequence_length(source, i);
    if (length == 0) {
      result += '_';
      ++i;
      continue;
    }
    const std::string_view character(source.data() + i, length);
    if (python_accepts(character, first)) {
      result += character;
    } else {
      result += '_';
    }
    i += length;
  }
  return avoid_keywords(result);
}

bool is_python_keyword(std::string_view text) {
  return std::find(keywords.begin(), keywords.end(), text) != keywords.end();
}

bool is_attribute_name(std::string_view text) {
  if (is_python_keyword(text)) return false;
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // Beyond ASCII, Python's own rule decides.
  if (!std::all_of(text.begin(), text.end(), ascii)) return is_python_identifier(text);
  const auto word = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '_' || ascii_letter(u) || ascii_digit(u);
  };
  return !text.empty() && !ascii_digit(static_cast<unsigned char>(text.front())) &&
         std::all_of(text.begin(), text.end(), word);
}

}  // namespace python
