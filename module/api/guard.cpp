#include "module/api/guard.h"

#include <exception>
#include <new>

#include "base/services/log.h"
#include "module/data/report.h"

namespace morvit::fn {

void translate_current_exception() noexcept {
  try {
    throw;
  } catch (const python_error_t&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "Error without an exception set");
  } catch (const std::bad_alloc&) {
    trenka::log::write(trenka::log::warn, "Out of memory");
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_error(PyExc_Exception, "{:s}", e.what());
  } catch (...) {
    raise_error(PyExc_Exception, "{:s}", "Unknown error");
  }
}

void throw_if_python_error() {
  if (PyErr_Occurred()) throw python_error_t{};
}

}  // namespace morvit::fn
