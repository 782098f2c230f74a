// ombrix.create_array: an Array over a caller's C-heap buffer of doubles,
// taken over without copying. The host's assignments hand their data this way,
// in a capsule of our own name; any other capsule is refused.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/services/ilc.h"
#include "module/api/array_engine.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/data/report.h"

namespace morvit::fn {

PyObject* create_array(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        constexpr Py_ssize_t wanted = 2;
        if (n != wanted)
          return raise_error(PyExc_ValueError, "Function '{:s}' takes 2 arguments ({:d} given)", "create_array", n);
        PyObject* capsule = PyTuple_GET_ITEM(args, 0);
        void* pointer = PyCapsule_GetPointer(capsule, trenka::ilc::array_capsule_name);
        if (pointer == nullptr) throw python_error_t{};
        const unsigned long long count = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(args, 1));
        if (PyErr_Occurred()) throw python_error_t{};
        if (count > std::numeric_limits<std::uint64_t>::max() / sizeof(double)) {
          PyErr_SetString(PyExc_OverflowError, "Array size is too large");
          throw python_error_t{};
        }
        // The Array exists before it takes the buffer over: once taken, no
        // later step can fail and leave the caller to free it again.
        PyObject* made = array_from_vector(vector_t());
        if (PyCapsule_SetName(capsule, trenka::ilc::taken_capsule_name) != 0) {
          Py_DECREF(made);
          throw python_error_t{};
        }
        reinterpret_cast<ArrayObject*>(made)->data.assign_move(count, static_cast<double*>(pointer));
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
