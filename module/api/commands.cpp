// The handler holder's setter and the application, misc and page commands.
// Each command builds its payload, posts it and returns at once.
#include <mutex>
#include <string>
#include <utility>

#include "base/services/format.h"
#include "base/services/num.h"
#include "module/api/convert.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace ilc = trenka::ilc;

namespace {

// The flag bits that the pattern reset in misc_reset clears in each series owner before it sets
// pattern_one.
constexpr std::uint64_t pattern_clear = 0x6;
constexpr std::uint64_t pattern_one = 0x1;
// The inclusive range that misc_set accepts for the "tab" attribute. Any value outside it,
// including one that overflows a long, raises ValueError.
constexpr long first_tab = 1;
constexpr long last_tab = 4;

// Returns a new reference to None, so the guard lambdas can return it as their PyObject* result.
PyObject* none() { Py_RETURN_NONE; }

// Sets the Python error first and then throws python_error_t, so guard unwinds with the error
// already in place. It never returns, which lets callers use it as the last step of a branch.
[[noreturn]] void fail(PyObject* type, std::string_view text) {
  raise_error(type, "{:s}", text);
  throw python_error_t{};
}

// The "s|K" commands: an option text and an optional id.
void parse_option_id(PyObject* args, PyObject* kwargs, const char*& option, std::uint64_t& id) {
  // The empty first keyword makes the option positional-only, while id may be given by position or
  // as id=. id is taken as any object and converted by u64_of rather than by the "K" format.
  static const char* keywords[] = {"", "id", nullptr};
  PyObject* id_object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|O", const_cast<char**>(keywords), &option, &id_object))
    throw python_error_t{};
  // An absent id is sent as 0.
  id = id_object != nullptr ? u64_of(id_object) : 0;
}

// The option travels only as its djb2 hash in key, not as text, and the id goes in arg[0] as an
// unsigned value. Every other field keeps its default.
ilc::dto_misc_t option_record(const char* option, std::uint64_t id) {
  ilc::dto_misc_t record;
  record.key = djb2(option);
  record.arg[0] = var_t(static_cast<unsigned long long>(id));
  return record;
}

}  // namespace

PyObject* callback(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        // Keyword arguments are ignored. At least one positional argument is required, and only
        // the first one is looked at.
        if (args == nullptr || PyTuple_GET_SIZE(args) < 1)
          fail(PyExc_TypeError, "Function 'callback' takes 1 arguments (0 given)");
        PyObject* handler = PyTuple_GET_ITEM(args, 0);
        // Any object that is not exactly a capsule is ignored without an error, and None is
        // returned.
        if (!PyCapsule_CheckExact(handler)) return none();
        // Only our own capsule carries a handler; any other would be called
        // through a pointer of unknown kind.
        if (!PyCapsule_IsValid(handler, ilc::callback_capsule_name)) {
          // Any pending error is cleared so that the TypeError raised next is the only one
          // reported.
          PyErr_Clear();
          fail(PyExc_TypeError, "Capsule is not a message handler");
        }
        auto* given = static_cast<handler_t*>(PyCapsule_GetPointer(handler, ilc::callback_capsule_name));
        // The handler is copied out of the capsule, so the installed handler no longer depends on
        // the capsule staying alive.
        auto copy = std::make_unique<handler_t>(*given);
        // An existing holder is overwritten in place and keeps its address. A new one is installed
        // only on the first call.
        if (ui_callback) {
          *ui_callback = std::move(*copy);
        } else {
          ui_callback = std::move(copy);
        }
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* app_exit(PyObject*, PyObject*, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        // Takes no arguments and sends an empty exit record.
        post_message(ilc::id::app_exit, ilc::dto_exit_t{});
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* app_selfie(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"path", nullptr};
        std::string path;
        // path_argument converts the object into the std::string. On failure it leaves the Python
        // error set.
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&", const_cast<char**>(keywords), path_argument, &path))
          throw python_error_t{};
        ilc::dto_misc_t record;
        // The key names the field (the djb2 hash of "path"), while the path itself goes in
        // record.text.
        record.key = djb2("path");
        // A cut path would name another file.
        if (!ilc::copy_text(record.text, path.c_str()))
          fail(PyExc_ValueError, trenka::format("Path is longer than {:d} bytes", ilc::misc_text_size - 1));
        post_message(ilc::id::app_selfie, record);
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* misc_bookmark(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"tini", "tend", nullptr};
        double tini = 0.0, tend = 0.0;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "dd", const_cast<char**>(keywords), &tini, &tend))
          throw python_error_t{};
        ilc::dto_misc_t record;
        // Limits given in either order are stored ascending. For example, (5, 2) is sent as tini 2
        // and tend 5. No key is set for this record.
        if (tend < tini) std::swap(tini, tend);
        record.arg[0] = var_t(tini);
        record.arg[1] = var_t(tend);
        post_message(ilc::id::misc_bookmark, record);
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* misc_close(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        // The online check runs before any argument is parsed.
        refuse_when_online("misc_close");
        const char* option = nullptr;
        std::uint64_t id = 0;
        parse_option_id(args, kwargs, option, id);
        post_message(ilc::id::misc_close, option_record(option, id));
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* misc_reset(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("misc_reset");
        const char* option = nullptr;
        std::uint64_t id = 0;
        parse_option_id(args, kwargs, option, id);
        // The "pattern" option is handled here and never posted. Each series in the bank that has
        // an owner gets the pattern_clear bits of its owner's flags cleared and pattern_one set.
        // Without a bank nothing happens, and the parsed id is unused for this option.
        if (iequals(option, "pattern")) {
          if (rd::bank) {
            // Memory pressure walks the same registry from other threads.
            std::lock_guard<std::mutex> held(rd::bank->lock);
            for (const auto& [key, series] : rd::bank->series) {
              if (series && series->owner != nullptr)
                series->owner->flags = (series->owner->flags & ~pattern_clear) | pattern_one;
            }
          }
          return none();
        }
        // Every other option is posted as its hash and id.
        post_message(ilc::id::misc_reset, option_record(option, id));
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* misc_set(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("misc_set");
        // Keywords are ignored. The attribute name and one value are required, and extra arguments
        // are ignored for every attribute except timelimits and zoom, which need exactly three.
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        if (n < 2) {
          raise_error(PyExc_ValueError, "Function '{:s}' takes at least 2 arguments ({:d} given)", "misc_set", n);
          throw python_error_t{};
        }
        PyObject* attribute = PyTuple_GET_ITEM(args, 0);
        PyObject* value = PyTuple_GET_ITEM(args, 1);
        if (!PyUnicode_Check(attribute)) fail(PyExc_TypeError, "First argument must be a string");
        const std::string name = unicode_to_string(attribute);
        ilc::dto_misc_t record;
        if (iequals(name, "tab")) {
          // Only objects with __index__ are accepted, so True passes as tab 1 while 2.0 is
          // refused.
          if (PyFloat_Check(value) || !PyIndex_Check(value))
            fail(PyExc_TypeError, "Second argument must be an integer");
          int overflow = 0;
          PyObject* index = PyNumber_Index(value);
          if (index == nullptr) throw python_error_t{};
          const long tab = PyLong_AsLongAndOverflow(index, &overflow);
          Py_DECREF(index);
          // -1 is both a real result and the error marker, so only a set error indicator is thrown
          // here. A genuine -1 then fails the range check below.
          if (tab == -1) throw_if_python_error();
          // Overflow in either direction is reported with the same message as values out of range.
          // For example, 2**70 and 0 both raise ValueError.
          if (overflow != 0 || tab < first_tab || tab > last_tab)
            fail(PyExc_ValueError, "Second argument must be an integer from 1 to 4");
          record.key = djb2("tab");
          record.arg[0] = var_t(static_cast<unsigned long long>(tab));
          record.arg[1] = var_t(0);
        } else if (iequals(name, "timeformat")) {
          if (!PyUnicode_Check(value)) fail(PyExc_TypeError, "Second argument must be a string");
          record.key = djb2("timeformat");
          // The format travels as the djb2 hash of its text, narrowed to unsigned int. The text
          // itself is not checked here.
          record.arg[0] = var_t(static_cast<unsigned int>(djb2(unicode_to_string(value))));
          record.arg[1] = var_t(0);
        } else if (iequals(name, "timelimits") || iequals(name, "zoom")) {
          if (n != 3) {
            raise_error(PyExc_ValueError, "Function '{:s}' takes 3 arguments ({:d} given)", "misc_set", n);
            throw python_error_t{};
          }
          const double a = float_of(value);
          const double b = float_of(PyTuple_GET_ITEM(args, 2));
          // NaN limits are not ordered either.
          if (!(a < b)) fail(PyExc_ValueError, "Initial time must be less than final time");
          record.key = djb2("timelimits");
          record.arg[0] = var_t(a);
          record.arg[1] = var_t(b);
        } else if (iequals(name, "globaltime")) {
          record.key = djb2("globaltime");
          // The value goes through float_of with no range check, and arg[1] is zeroed as in the
          // other attributes.
          record.arg[0] = var_t(float_of(value));
          record.arg[1] = var_t(0);
        } else {
          fail(PyExc_AttributeError, "Unknown attribute");
        }
        post_message(ilc::id::misc_set, record);
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* page_set_page(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"id", "cols", nullptr};
        PyObject* id = nullptr;
        // An absent cols is sent as int_not_given.
        int cols = ilc::int_not_given;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|i", const_cast<char**>(keywords), &id, &cols))
          throw python_error_t{};
        ilc::dto_page_set_page_t record;
        // id is required here and converted by u64_of.
        record.id = u64_of(id);
        record.cols = cols;
        post_message(ilc::id::page_set_page, record);
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* page_new_page(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        // The name can come positionally or as name=. When both are given, the keyword one is
        // used.
        static const char* keywords[] = {"", "id", "name", nullptr};
        const char* positional = nullptr;
        const char* named = nullptr;
        PyObject* id = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sOs", const_cast<char**>(keywords), &positional, &id, &named))
          throw python_error_t{};
        const char* name = named != nullptr ? named : positional;
        ilc::dto_page_t record;
        // An absent id is passed to check_id as 0. The id that comes back, not the one given, is
        // both posted and returned to the caller.
        record.id = trenka::num::check_id(id != nullptr ? u64_of(id) : 0);
        ilc::copy_text(record.name, name != nullptr ? name : "");
        post_message(ilc::id::page_new_page, record);
        return PyLong_FromUnsignedLongLong(record.id);
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* page_del_page(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        static const char* keywords[] = {"id", "name", nullptr};
        PyObject* id = nullptr;
        const char* name = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Os", const_cast<char**>(keywords), &id, &name))
          throw python_error_t{};
        ilc::dto_page_t record;
        // Unlike page_new_page, the id is not passed through check_id. An absent id is sent as 0
        // and an absent name as empty text.
        record.id = id != nullptr ? u64_of(id) : 0;
        ilc::copy_text(record.name, name != nullptr ? name : "");
        post_message(ilc::id::page_del_page, record);
        return none();
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
