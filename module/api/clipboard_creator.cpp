// ombrix.create_from_clipboard: the clipboard's text table opened as an
// ombrix.Container.
#include <memory>
#include <stdexcept>

#include "module/api/container_type.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/container.h"

namespace morvit::fn {

PyObject* create_from_clipboard(PyObject*, PyObject*, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        if (!rd::bank) throw std::runtime_error("The module is not initialised");
        // The bank has set the Python error when it gives no container.
        std::shared_ptr<Container> made = rd::bank->create_container_from_clipboard();
        if (!made) return nullptr;
        PyObject* empty = PyTuple_New(0);
        if (empty == nullptr) return nullptr;
        PyObject* o = container_type.tp_new(&container_type, empty, nullptr);
        Py_DECREF(empty);
        if (o == nullptr) return nullptr;
        reinterpret_cast<ContainerObject*>(o)->held = std::move(made);
        if (container_init_post(o) != 0) {
          Py_DECREF(o);
          return nullptr;
        }
        return o;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
