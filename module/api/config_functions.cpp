// ombrix.get_config and ombrix.set_config over the configuration store. The
// window and theme groups are also sent to the user interface.
#include <climits>
#include <exception>
#include <string>

#include "base/services/config.h"
#include "base/services/var.h"
#include "module/api/convert.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// Maps each var_t kind to the matching Python type, and k_float widens f32 to a double. A text
// kind with a null pointer, and any kind not listed, becomes None.
PyObject* from_var(const var_t& v) {
  switch (v.kind) {
    case var_t::k_bool:
      return PyBool_FromLong(v.value.b != 0);
    case var_t::k_int8:
      return PyLong_FromLong(v.value.i8);
    case var_t::k_int16:
      return PyLong_FromLong(v.value.i16);
    case var_t::k_int32:
      return PyLong_FromLong(v.value.i32);
    case var_t::k_uint8:
      return PyLong_FromUnsignedLong(v.value.u8);
    case var_t::k_uint16:
      return PyLong_FromUnsignedLong(v.value.u16);
    case var_t::k_uint32:
      return PyLong_FromUnsignedLong(v.value.u32);
    case var_t::k_int64:
      return PyLong_FromLongLong(v.value.i64);
    case var_t::k_uint64:
      return PyLong_FromUnsignedLongLong(v.value.u64);
    case var_t::k_float:
      return PyFloat_FromDouble(v.value.f32);
    case var_t::k_double:
      return PyFloat_FromDouble(v.value.f64);
    case var_t::k_text:
      if (v.value.text != nullptr) return PyUnicode_FromString(v.value.text);
      break;
    default:
      break;
  }
  Py_RETURN_NONE;
}

// The window settings sent to the user interface, by key.
struct window_key_t {
  // The key as set_config receives it in the window group.
  const char* key;
  // The name sent to the user interface through app_info.
  const char* setting;
};
constexpr window_key_t window_keys[] = {
    {"x", "win.x"}, {"y", "win.y"}, {"width", "win.width"}, {"height", "win.height"}};

// Stores value by its type: str, exactly bool, or an integer (int or another
// __index__ number). Gives whether the store took it; a value of any other type
// is not stored.
bool store(const char* group, const char* key, PyObject* value) {
  if (PyUnicode_Check(value)) {
    // The temporary std::string lives until the end of this full expression, so the string_view
    // stays valid throughout set_unsafe.
    return trenka::config::set_unsafe(group, key, std::string_view(unicode_to_string(value)));
  }
  // bool is checked before the integer branch because bool is an int subclass. A bool is stored as
  // a C++ bool, not as 0 or 1.
  if (PyBool_Check(value)) return trenka::config::set_unsafe(group, key, value == Py_True);
  if (PyLong_Check(value) || (PyIndex_Check(value) && !PyFloat_Check(value))) {
    const std::int64_t n = i64_of(value);
    // Only values that fit in an int are stored. For example, 2**31 raises ValueError instead of
    // being truncated.
    if (n < INT_MIN || n > INT_MAX) {
      raise_error(PyExc_ValueError, "Value {:d} is out of range for key '{:s}'", n, key);
      throw python_error_t{};
    }
    return trenka::config::set_unsafe(group, key, static_cast<int>(n));
  }
  // Floats and any other type fall through here, and set_config turns that into an unknown-key or
  // wrong-type error.
  return false;
}

}  // namespace

PyObject* get_config(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"key", "group", nullptr};
        const char* key = nullptr;
        // The group defaults to "general" when it is not given.
        const char* group = "general";
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|s", const_cast<char**>(keywords), &key, &group))
          throw python_error_t{};
        // Store failures other than allocation become ValueError carrying the store's own message.
        // bad_alloc goes on to guard.
        try {
          return from_var(trenka::config::get(group, key));
        } catch (const std::bad_alloc&) {
          throw;
        } catch (const std::exception& e) {
          return raise_error(PyExc_ValueError, "{:s}", e.what());
        }
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* set_config(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"value", "key", "group", nullptr};
        PyObject* value = nullptr;
        const char* key = nullptr;
        const char* group = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "Os|s", const_cast<char**>(keywords), &value, &key, &group))
          throw python_error_t{};
        try {
          // In the window group, a key among x, y, width and height is also sent to the interface
          // as a double through float_of. The value is then still stored below.
          if (group != nullptr && iequals(group, "window")) {
            for (const auto& w : window_keys) {
              if (iequals(key, w.key)) app_info(w.setting, var_t(float_of(value)));
            }
          } else if (group != nullptr && iequals(group, "theme")) {
            // Any theme value whose text is "dark" gives flag 0, and any other text gives 1. The
            // file key sends theme.file, and the live or ui keys send theme.live.
            const int flag = iequals(object_to_string(value), "dark") ? 0 : 1;
            if (iequals(key, "file")) app_info("theme.file", var_t(flag));
            if (iequals(key, "live") || iequals(key, "ui")) app_info("theme.live", var_t(flag));
            // The theme group is never written to the store.
            Py_RETURN_NONE;
          }
          const bool window = group != nullptr && iequals(group, "window");
          const char* section = group != nullptr ? group : "general";
          // The window group sends its message whether or not the store takes the value.
          if (!store(section, key, value) && !window) {
            // A refused value is reported either as an unknown key or as a wrong type, depending
            // on whether the store knows the key.
            if (!trenka::config::knows(section, key)) {
              return raise_error(PyExc_ValueError, "Setting '{:s}' of group '{:s}' is unknown", key, section);
            }
            return raise_error(PyExc_ValueError, "Setting '{:s}' of group '{:s}' cannot take a value of type '{:s}'",
                               key, section, Py_TYPE(value)->tp_name);
          }
        } catch (const std::bad_alloc&) {
          // bad_alloc and python_error_t pass through unchanged, so an error that is already set,
          // such as a failed float_of, is not replaced by a ValueError.
          throw;
        } catch (const python_error_t&) {
          throw;
        } catch (const std::exception& e) {
          return raise_error(PyExc_ValueError, "{:s}", e.what());
        }
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
