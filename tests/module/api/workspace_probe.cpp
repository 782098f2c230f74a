// _workspace_probe: a test-only extension for module mode that reads back the
// data workspace the module's chart commands built, and writes its workspace
// script as the autosave does. It links the same user-interface library the
// module loads, so it sees the module's pages.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "base/python/capi.h"
#include "tests/support/recording_painter.h"
#include "ui/charts/chart3d.h"
#include "ui/charts/chart3d_mesh.h"
#include "ui/charts/chart_synop.h"
#include "ui/charts/objects.h"
#include "ui/charts/page.h"
#include "ui/charts/printer.h"
#include "ui/workspace/export_dialogs.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace ch = selkar::tb4::ch;

// Stores value and drops its reference; null values are skipped, leaving the key absent.
void set_item(PyObject* dict, const char* key, PyObject* value) {
  if (value == nullptr) return;
  PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
}

// The three chart classes are told apart by dynamic type; any other chart reports its kind text,
// or "other" when that is empty.
const char* kind_of(ch::Chart& chart) {
  if (dynamic_cast<ch::Chart3DLine*>(&chart) != nullptr) return "line3d";
  if (dynamic_cast<ch::Chart3DMesh*>(&chart) != nullptr) return "mesh";
  if (dynamic_cast<ch::Chart1DSynop*>(&chart) != nullptr) return "synoptic";
  return chart.kind.empty() ? "other" : chart.kind.data();
}

// Reports only the sample count per axis; chart_inputs is the call that gives the values.
PyObject* series_of(const ch::dco_t& s) {
  PyObject* d = PyDict_New();
  set_item(d, "name", PyUnicode_FromString(s.name.c_str()));
  set_item(d, "label", PyUnicode_FromString(s.label.c_str()));
  set_item(d, "x", PyLong_FromSize_t(s.x.size()));
  set_item(d, "y", PyLong_FromSize_t(s.y.size()));
  set_item(d, "z", PyLong_FromSize_t(s.z.size()));
  return d;
}

PyObject* gauge_of(const ch::ObjectGauge& g) {
  // The series name is empty when the gauge has none, and min and max are taken from the box's x
  // and y.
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
  // Only gauges are listed, while objects counts every object, gauges included.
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

// PyList_SetItem steals each float while filling the pre-sized list.
PyObject* values_of(const trenka::shared_vector<double>& v) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) PyList_SetItem(list, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(v[i]));
  return list;
}

// The series a chart was given, with their samples: its sources for the
// kinds that derive their drawing, else its series (a gauge's too).
// [{"name", "label", "shown", "x", "y"}]; None when no chart has the key.
PyObject* chart_inputs(PyObject*, PyObject* args) {
  unsigned long long key = 0;
  if (!PyArg_ParseTuple(args, "K", &key)) return nullptr;
  for (const auto& page : selkar::tb4::workspace.pages) {
    for (const auto& chart : page->charts) {
      if (chart->key != key) continue;
      // Sources win whenever the chart has any; only the first chart with the key, on any page, is
      // reported.
      const ch::series_list_t& inputs = chart->sources.empty() ? chart->series : chart->sources;
      PyObject* list = PyList_New(0);
      for (const auto& s : inputs) {
        PyObject* d = PyDict_New();
        set_item(d, "name", PyUnicode_FromString(s->name.c_str()));
        set_item(d, "label", PyUnicode_FromString(s->label.c_str()));
        set_item(d, "shown", PyUnicode_FromString(ch::shown_name(*s).c_str()));
        set_item(d, "x", values_of(s->x));
        set_item(d, "y", values_of(s->y));
        PyList_Append(list, d);
        Py_DECREF(d);
      }
      return list;
    }
  }
  Py_RETURN_NONE;
}

// The workspace script with details and the backup sections, as the autosave writes it.
PyObject* save_script(PyObject*, PyObject* args) {
  const char* path = nullptr;
  if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
  // C++ exceptions are turned into OSError here so none crosses into the interpreter.
  try {
    selkar::tb4::pn::PrinterPYC(0.0, 0.0, true, true).save_all(path);
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_OSError, e.what());
    return nullptr;
  }
  Py_RETURN_NONE;
}

// Every drawing call of page `page` laid out as a print of width x height
// (the recording painter's log, one call a line).
PyObject* drawing(PyObject*, PyObject* args) {
  Py_ssize_t page = 0;
  // Defaults give an 840 by 1188 print; page is an index into the workspace's pages and is
  // bounds-checked.
  double width = 840.0, height = 1188.0;
  if (!PyArg_ParseTuple(args, "n|dd", &page, &width, &height)) return nullptr;
  auto& pages = selkar::tb4::workspace.pages;
  if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) {
    PyErr_SetString(PyExc_IndexError, "no such page");
    return nullptr;
  }
  ombrix::test::RecordingPainter painter(width, height);
  selkar::tb4::pn::PrinterPDF(0.0, 0.0).draw_page(pages[static_cast<std::size_t>(page)].get(), painter);
  return PyUnicode_FromString(painter.log().c_str());
}

// Selects the list row showing `text`; false when no row does.
bool choose(selkar::widgets::ListBox& list, const char* text) {
  // Matches the whole row text exactly, and the first matching row wins.
  const auto at = std::find(list.items.begin(), list.items.end(), text);
  if (at == list.items.end()) return false;
  list.selected = static_cast<std::uint64_t>(at - list.items.begin());
  return true;
}

// The last report of an export: (done, text), or None when nothing was reported.
PyObject* status_after() {
  const auto& record = selkar::tb4::pn::report_record();
  if (record.empty()) Py_RETURN_NONE;
  // Only the last report counts, which is why both exports clear the record before they run.
  return Py_BuildValue("(Os)", record.back().done ? Py_True : Py_False, record.back().text.c_str());
}

// The image export dialog as a user fills it in, shown for page `page` (made
// current) and saved.
PyObject* export_image(PyObject*, PyObject* args, PyObject* kwargs) {
  // The keyword pages fills scope; the last four text fields default to null, which leaves the
  // dialog's own values in place.
  static const char* keywords[] = {"target",  "path", "paper", "orientation", "pages", "grid",
                                   "columns", "rows", "width", "height",      "page",  nullptr};
  const char* target = "PDF";
  const char* path = "";
  const char* paper = "A4";
  const char* orientation = "PORTRAIT";
  const char* scope = "ALL PAGES";
  const char* grid = "AUTO GRID";
  const char* columns = nullptr;
  const char* rows = nullptr;
  const char* width = nullptr;
  const char* height = nullptr;
  Py_ssize_t page = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssssssssssn", const_cast<char**>(keywords), &target, &path, &paper,
                                   &orientation, &scope, &grid, &columns, &rows, &width, &height, &page))
    return nullptr;
  auto& pages = selkar::tb4::workspace.pages;
  if (page < 0 || static_cast<std::size_t>(page) >= pages.size()) {
    PyErr_SetString(PyExc_IndexError, "no such page");
    return nullptr;
  }
  ch::Page* shown = pages[static_cast<std::size_t>(page)].get();
  // The page is made current before the dialog is shown, as it is when the user opens the dialog.
  selkar::tb4::current_page = shown;
  selkar::tb4::PopUpImage dialog;
  // The grid handed to the dialog: columns truncated but at least 1, and rows the chart count over
  // that, rounded up; 5 charts with columns 2.7 give 2 columns and 3 rows, though show receives
  // the untruncated 2.7.
  const double cols = std::max(1.0, std::trunc(shown->columns));
  dialog.show(shown->columns, std::ceil(static_cast<double>(shown->charts.size()) / cols), 1280, 720);
  // Selections stop at the first unknown text, so earlier lists may already be changed when
  // ValueError is raised.
  if (!choose(dialog.target, target) || !choose(dialog.paper, paper) || !choose(dialog.orientation, orientation) ||
      !choose(dialog.pages, scope) || !choose(dialog.grid, grid)) {
    PyErr_SetString(PyExc_ValueError, "no such row");
    return nullptr;
  }
  dialog.path.text = path;
  if (columns != nullptr) dialog.columns_text.text = columns;
  if (rows != nullptr) dialog.rows_text.text = rows;
  if (width != nullptr) dialog.width.text = width;
  if (height != nullptr) dialog.height.text = height;
  selkar::tb4::pn::report_record().clear();
  dialog.on_export();
  return status_after();
}

// The script export dialog with its three switches, saved to `path`.
PyObject* export_script(PyObject*, PyObject* args) {
  const char* path = nullptr;
  int all_pages = 1;
  int details = 1;
  int backup = 1;
  if (!PyArg_ParseTuple(args, "s|ppp", &path, &all_pages, &details, &backup)) return nullptr;
  // With no current page the first page becomes current, if there is one.
  if (selkar::tb4::current_page == nullptr && !selkar::tb4::workspace.pages.empty())
    selkar::tb4::current_page = selkar::tb4::workspace.pages.front().get();
  selkar::tb4::PopUpScript dialog;
  dialog.path.text = path;
  dialog.all_pages.value = all_pages != 0;
  dialog.details.value = details != 0;
  dialog.backup.value = backup != 0;
  selkar::tb4::pn::report_record().clear();
  dialog.save();
  return status_after();
}

// export_image takes keywords, so it is cast through a plain function pointer to fit PyCFunction
// and marked METH_KEYWORDS so the interpreter passes kwargs.
PyMethodDef probe_methods[] = {
    {"pages", pages, METH_NOARGS, "The workspace's pages, charts, series and gauges"},
    {"chart_inputs", chart_inputs, METH_VARARGS, "The series a chart was given, with their samples"},
    {"save_script", save_script, METH_VARARGS, "Write the workspace script to a path"},
    {"drawing", drawing, METH_VARARGS, "Every drawing call of a page as printed"},
    {"export_image", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(export_image)),
     METH_VARARGS | METH_KEYWORDS, "Save pages through the image export dialog"},
    {"export_script", export_script, METH_VARARGS, "Save pages through the script export dialog"},
    {nullptr, nullptr, 0, nullptr}};

// No per-module state; the probe only reads and drives the workspace globals.
PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "_workspace_probe", nullptr, -1, probe_methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__workspace_probe() { return PyModule_Create(&probe_def); }
