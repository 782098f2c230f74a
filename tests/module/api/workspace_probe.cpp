// _workspace_probe: a test-only extension for module mode that reads back the
// data workspace the module's chart commands built, and writes its workspace
// script as the autosave does. It links the same user-interface library the
// module loads, so it sees the module's pages.
#include <exception>
#include <string>

#include "base/python/capi.h"
#include "ui/charts/chart3d.h"
#include "ui/charts/chart3d_mesh.h"
#include "ui/charts/chart_synop.h"
#include "ui/charts/objects.h"
#include "ui/charts/page.h"
#include "ui/charts/printer.h"
#include "ui/workspace/workspace_standin.h"

namespace {

namespace ch = selkar::tb4::ch;

void set_item(PyObject* dict, const char* key, PyObject* value) {
  if (value == nullptr) return;
  PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
}

const char* kind_of(ch::Chart& chart) {
  if (dynamic_cast<ch::Chart3DLine*>(&chart) != nullptr) return "line3d";
  if (dynamic_cast<ch::Chart3DMesh*>(&chart) != nullptr) return "mesh";
  if (dynamic_cast<ch::Chart1DSynop*>(&chart) != nullptr) return "synoptic";
  return chart.kind.empty() ? "other" : chart.kind.data();
}

PyObject* series_of(const ch::dco_t& s) {
  PyObject* d = PyDict_New();
  set_item(d, "name", PyUnicode_FromString(s.name.c_str()));
  set_item(d, "x", PyLong_FromSize_t(s.x.size()));
  set_item(d, "y", PyLong_FromSize_t(s.y.size()));
  set_item(d, "z", PyLong_FromSize_t(s.z.size()));
  return d;
}

PyObject* gauge_of(const ch::ObjectGauge& g) {
  const ch::obj2d_t& box = *g.geometry;
  return Py_BuildValue("{s:s,s:d,s:d,s:d,s:d,s:d}", "series", g.series ? g.series->name.c_str() : "", "x", box.px, "y",
                       box.py, "width", box.pw, "min", box.x, "max", box.y);
}

PyObject* chart_of(ch::Chart& chart) {
  PyObject* d = PyDict_New();
  set_item(d, "kind", PyUnicode_FromString(kind_of(chart)));
  set_item(d, "key", PyLong_FromUnsignedLongLong(chart.key));
  PyObject* series = PyList_New(0);
  for (const auto& s : chart.series) {
    PyObject* one = series_of(*s);
    PyList_Append(series, one);
    Py_DECREF(one);
  }
  set_item(d, "series", series);
  PyObject* gauges = PyList_New(0);
  for (const auto& o : chart.objects) {
    if (auto* g = dynamic_cast<ch::ObjectGauge*>(o.get())) {
      PyObject* one = gauge_of(*g);
      PyList_Append(gauges, one);
      Py_DECREF(one);
    }
  }
  set_item(d, "gauges", gauges);
  set_item(d, "objects", PyLong_FromSize_t(chart.objects.size()));
  return d;
}

// [{"name", "key", "charts": [{"kind", "key", "series", "gauges", "objects"}]}]
PyObject* pages(PyObject*, PyObject*) {
  PyObject* list = PyList_New(0);
  for (const auto& page : selkar::tb4::workspace.pages) {
    PyObject* d = PyDict_New();
    set_item(d, "name", PyUnicode_FromString(page->name.c_str()));
    set_item(d, "key", PyLong_FromUnsignedLongLong(page->key));
    PyObject* charts = PyList_New(0);
    for (const auto& chart : page->charts) {
      PyObject* one = chart_of(*chart);
      PyList_Append(charts, one);
      Py_DECREF(one);
    }
    set_item(d, "charts", charts);
    PyList_Append(list, d);
    Py_DECREF(d);
  }
  return list;
}

// The workspace script with details and the backup sections, as the autosave writes it.
PyObject* save_script(PyObject*, PyObject* args) {
  const char* path = nullptr;
  if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
  try {
    selkar::tb4::pn::PrinterPYC(0.0, 0.0, true, true).save_all(path);
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_OSError, e.what());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyMethodDef probe_methods[] = {{"pages", pages, METH_NOARGS, "The workspace's pages, charts, series and gauges"},
                               {"save_script", save_script, METH_VARARGS, "Write the workspace script to a path"},
                               {nullptr, nullptr, 0, nullptr}};

PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "_workspace_probe", nullptr, -1, probe_methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__workspace_probe() { return PyModule_Create(&probe_def); }
