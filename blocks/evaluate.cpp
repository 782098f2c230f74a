#include "blocks/evaluate.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "base/python/capi.h"
#include "base/python/gil_scope.h"
#include "base/python/module_types.h"
#include "base/python/wrap_object.h"
#include "blocks/result_text.h"

namespace trenka::eval {

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool read_number(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skip_blanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_blank(text[at])) ++at;
}

// A list, or a list of lists, the way Python prints one of floats: JSON's
// numbers and the nan, inf and -inf that JSON has no words for. `at` is past
// the list's "["; false when the text is not such a list.
bool read_python_list(std::string_view text, std::size_t& at, bool nested, nlohmann::json& out) {
  out = nlohmann::json::array();
  skip_blanks(text, at);
  if (at < text.size() && text[at] == ']') {
    ++at;
    return true;
  }
  while (true) {
    skip_blanks(text, at);
    if (at >= text.size()) return false;
    if (text[at] == '[') {
      // Tables are lists of rows: no deeper lists.
      if (nested) return false;
      nlohmann::json row;
      if (!read_python_list(text, ++at, true, row)) return false;
      out.push_back(std::move(row));
    } else {
      const std::size_t end = std::min(text.find_first_of(",] \t\r\n", at), text.size());
      double number = 0.0;
      if (!read_number(text.substr(at, end - at), number)) return false;
      out.push_back(number);
      at = end;
    }
    skip_blanks(text, at);
    if (at >= text.size()) return false;
    const char next = text[at++];
    if (next == ']') return true;
    if (next != ',') return false;
  }
}

// A JSON array of numbers, or of arrays of numbers of one length.
result_t read_array(const nlohmann::json& array, value_t& out) {
  out = value_t{};
  out.list = true;
  out.rows = array.size();
  const bool nested = !array.empty() && array[0].is_array();
  out.cols = nested ? array[0].size() : 1;
  for (const auto& row : array) {
    if (!nested) {
      if (row.is_array()) return result::dimensions_mismatch;
      if (!row.is_number()) return result::expression_type_cast;
      out.data.push_back(row.get<double>());
      continue;
    }
    if (!row.is_array() || row.size() != out.cols) return result::dimensions_mismatch;
    for (const auto& cell : row) {
      if (!cell.is_number()) return result::expression_type_cast;
      out.data.push_back(cell.get<double>());
    }
  }
  return result::ok;
}

// The object an expression gives (a new reference), evaluated with the names
// of __main__ in a namespace of its own; null with the error printed. The
// caller holds the interpreter lock.
PyObject* evaluate_object(std::string_view expression) {
  PyObject* main_module = python::PyImport_AddModule("__main__");
  if (main_module == nullptr) {
    python::PyErr_Clear();
    return nullptr;
  }
  PyObject* globals = python::PyModule_GetDict(main_module);  // borrowed
  PyObject* locals = python::PyDict_New();
  if (locals == nullptr) {
    python::PyErr_Clear();
    return nullptr;
  }
  const std::string text(expression);
  PyObject* value =
      python::PyRun_StringFlags(text.c_str(), Py_eval_input, globals, locals, nullptr);
  python::Py_DecRef(locals);
  if (value == nullptr) python::PyErr_Print();
  return value;
}

// An object's value, read back as a literal from its repr(): a float's repr
// gives back the same double. The caller holds the interpreter lock.
result_t value_of(PyObject* value, value_t& out) {
  PyObject* repr = python::PyObject_Repr(value);
  if (repr == nullptr) {
    python::PyErr_Print();
    return result::expression_type_cast;
  }
  PyObject* bytes = python::PyUnicode_AsEncodedString(repr, "utf-8", "strict");
  python::Py_DecRef(repr);
  const char* utf8 = bytes != nullptr ? python::PyBytes_AsString(bytes) : nullptr;
  const std::string shown = utf8 != nullptr ? utf8 : "";
  if (bytes != nullptr) python::Py_DecRef(bytes);
  if (utf8 == nullptr) python::PyErr_Clear();
  result_t code = result::ok;
  if (!read_literal(shown, out, code)) return result::expression_type_cast;
  return code;
}

result_t evaluate_python(std::string_view expression, value_t& out) {
  if (python::Py_DecRef == nullptr) return result::expression_evaluation;
  python::gil_scope_t scope("evaluate");
  PyObject* value = evaluate_object(expression);
  if (value == nullptr) return result::expression_evaluation;
  const result_t code = value_of(value, out);
  python::Py_DecRef(value);
  return code;
}

// The samples of a module TimeSeries, shared with its arrays (a series not
// read yet is loaded first); false for any other object. The caller holds
// the interpreter lock.
bool series_of(PyObject* object, std::string_view name, source_t& out) {
  if (!python::is_module_object(object, python::module_type_t::timeseries)) return false;
  const auto wrapper = python::make_wrapper(python::wrapper_kind_t::timeseries, name, name, object);
  if (wrapper->get_xdata().size() == 0) wrapper->call_load();
  out.series = true;
  out.x = wrapper->get_xdata();
  out.y = wrapper->get_ydata();
  return true;
}

}  // namespace

bool read_literal(std::string_view text, value_t& out, result_t& code) {
  text = trim(text);
  double number = 0.0;
  if (read_number(text, number)) {
    out = value_t{{number}, 1, 1, false};
    code = result::ok;
    return true;
  }
  if (text.empty() || text.front() != '[') return false;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    // A list holding nan or inf, as Python prints it.
    std::size_t at = 1;
    if (!read_python_list(text, at, false, parsed) || at != text.size()) return false;
  }
  if (!parsed.is_array()) return false;
  code = read_array(parsed, out);
  return true;
}

double number(const var_t& value) {
  if (value.kind == var_t::k_none) return std::numeric_limits<double>::quiet_NaN();
  if (value.kind != var_t::k_text) return static_cast<double>(value);
  value_t read;
  result_t code = result::ok;
  if (value.value.text == nullptr || !read_literal(value.value.text, read, code) || code != 0 ||
      read.list) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return read.data[0];
}

result_t evaluate(const var_t& parameter, value_t& out) {
  switch (parameter.kind) {
    case var_t::k_none:
      return result::invalid_properties;
    case var_t::k_text: {
      if (parameter.value.text == nullptr) return result::invalid_properties;
      result_t code = result::ok;
      if (read_literal(parameter.value.text, out, code)) return code;
      return evaluate_python(parameter.value.text, out);
    }
    default:
      out = value_t{{static_cast<double>(parameter)}, 1, 1, false};
      return result::ok;
  }
}

result_t evaluate_source(const var_t& parameter, source_t& out) {
  out = source_t{};
  value_t value;
  if (parameter.kind == var_t::k_text && parameter.value.text != nullptr) {
    result_t code = result::ok;
    if (!read_literal(parameter.value.text, value, code)) {
      if (python::Py_DecRef == nullptr) return result::expression_evaluation;
      python::gil_scope_t scope("evaluate_source");
      const std::string_view text = trim(parameter.value.text);
      PyObject* object = evaluate_object(text);
      if (object == nullptr) return result::expression_evaluation;
      const bool series = series_of(object, text, out);
      code = series ? result::ok : value_of(object, value);
      python::Py_DecRef(object);
      if (series) {
        return out.x.size() == out.y.size() ? result::ok : result::dimensions_mismatch;
      }
    }
    if (code != result::ok) return code;
  } else if (const result_t code = evaluate(parameter, value); code != result::ok) {
    return code;
  }
  if (value.list) return result::expression_type_cast;
  out.value = value.data[0];
  return result::ok;
}

}  // namespace trenka::eval
