// The type objects of TimeSeries, Container, Model and Result, registered with
// their shared records so that the module's type list is complete. Their
// constructors and methods are not available yet: making an instance raises
// NotImplementedError naming the type.
#include <cstddef>

#include "module/api/array_type.h"
#include "module/data/records.h"

namespace morvit::fn {

namespace {

template <const char* Name>
PyObject* not_available(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_Format(PyExc_NotImplementedError, "ombrix.%s is not implemented yet", Name);
  return nullptr;
}

constexpr char timeseries_name[] = "TimeSeries";
constexpr char container_name[] = "Container";
constexpr char model_name[] = "Model";
constexpr char result_name[] = "Result";

PyTypeObject make_type(const char* name, const char* doc, Py_ssize_t size, Py_ssize_t dict_offset, newfunc make) {
  PyTypeObject t = blank_type();
  t.tp_name = name;
  t.tp_basicsize = size;
  t.tp_dictoffset = dict_offset;
  t.tp_getattro = PyObject_GenericGetAttr;
  t.tp_setattro = PyObject_GenericSetAttr;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = doc;
  t.tp_new = make;
  return t;
}

}  // namespace

PyTypeObject timeseries_type = make_type(timeseries_name, "ombrix timeseries object", sizeof(TimeSeriesObject),
                                         offsetof(TimeSeriesObject, dict), not_available<timeseries_name>);
PyTypeObject container_type = make_type(container_name, "ombrix container object", sizeof(ContainerObject),
                                        offsetof(ContainerObject, dict), not_available<container_name>);
PyTypeObject model_type = make_type(model_name, "ombrix model object", sizeof(PyObject), 0, not_available<model_name>);
PyTypeObject result_type =
    make_type(result_name, "ombrix result object", sizeof(PyObject), 0, not_available<result_name>);

}  // namespace morvit::fn
