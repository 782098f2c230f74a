// _blocks_probe: a test-only extension that drives the block library from
// Python the way the module's model type will: blocks through the factory,
// links into the shared properties, build, run, and the run's result object
// taken over. The module must be imported first (it binds the interpreter
// for the shared libraries).
#include <Python.h>

#include <memory>
#include <string>

#include "platform/blocks/blocks.h"
#include "platform/blocks/result_text.h"

namespace {

// A property value: a str stays text, a number becomes a double.
bool var_of(PyObject* value, var_t& out) {
  if (PyUnicode_Check(value)) {
    const char* text = PyUnicode_AsUTF8(value);
    if (text == nullptr) return false;
    out = var_t(text);
    return true;
  }
  const double number = PyFloat_AsDouble(value);
  if (number == -1.0 && PyErr_Occurred() != nullptr) return false;
  out = var_t(number);
  return true;
}

// One block: (type, id, parent, {key: value}); the name is "<type><id>"
// unless "name" is among the properties.
bool add_block(trenka::IMetaModel& meta, PyObject* spec) {
  const char* type = nullptr;
  unsigned long long id = 0;
  unsigned long long parent = 0;
  PyObject* properties = nullptr;
  if (!PyArg_ParseTuple(spec, "sKKO!", &type, &id, &parent, &PyDict_Type, &properties))
    return false;
  auto p = std::make_shared<trenka::PropertiesBlock>();
  p->id = id;
  p->parent = parent;
  p->name = std::string(type) + std::to_string(id);
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t at = 0;
  while (PyDict_Next(properties, &at, &key, &value)) {
    const char* k = PyUnicode_AsUTF8(key);
    if (k == nullptr) return false;
    if (std::string(k) == "name") {
      const char* name = PyUnicode_AsUTF8(value);
      if (name == nullptr) return false;
      p->name = name;
      continue;
    }
    if (!var_of(value, p->properties[k].value)) return false;
  }
  auto block = trenka::factory::create(type, p);
  if (!block) {
    PyErr_Format(PyExc_ValueError, "unknown kind '%s'", type);
    return false;
  }
  if (meta.insert_block(std::move(block)) != 0) {
    PyErr_Format(PyExc_ValueError, "id %llu taken", id);
    return false;
  }
  return true;
}

// run(blocks, links, ti, tf, ts) -> (code, result or None); links are
// (from, to, from_port, to_port). A code from building comes back as it is.
PyObject* run(PyObject*, PyObject* args) {
  PyObject* blocks = nullptr;
  PyObject* links = nullptr;
  double ti = 0;
  double tf = 0;
  double ts = 0;
  if (!PyArg_ParseTuple(args, "O!O!ddd", &PyList_Type, &blocks, &PyList_Type, &links, &ti, &tf,
                        &ts)) {
    return nullptr;
  }
  auto properties = std::make_shared<trenka::PropertiesModel>();
  auto meta = trenka::create_empty_meta_model();
  meta->set_properties(properties);
  meta->insert_block(trenka::factory::create("subsys"));
  meta->begin()->get()->set_name("mainsys");
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(blocks); ++i) {
    if (!add_block(*meta, PyList_GET_ITEM(blocks, i))) return nullptr;
  }
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(links); ++i) {
    unsigned long long from = 0;
    unsigned long long to = 0;
    int from_port = 0;
    int to_port = 0;
    if (!PyArg_ParseTuple(PyList_GET_ITEM(links, i), "KKii", &from, &to, &from_port, &to_port))
      return nullptr;
    properties->insert_link(from, to, static_cast<std::int16_t>(from_port),
                            static_cast<std::int16_t>(to_port), "");
  }
  properties->set("ti", var_t(ti));
  properties->set("tf", var_t(tf));
  properties->set("ts", var_t(ts));
  auto exec = trenka::create_empty_exec_model();
  exec->set_properties(properties);
  // The library takes the interpreter lock itself, so build and run go
  // without it, as from a thread of the user interface.
  int code = 0;
  Py_BEGIN_ALLOW_THREADS;
  code = meta->build_exec(exec.get());
  if (code == 0) code = exec->run();
  Py_END_ALLOW_THREADS;
  PyObject* result = code == 0 ? exec->take_result() : nullptr;
  if (result == nullptr) result = Py_NewRef(Py_None);
  return Py_BuildValue("(iN)", code, result);
}

PyMethodDef methods[] = {{"run", run, METH_VARARGS, "Build and run a model"},
                         {nullptr, nullptr, 0, nullptr}};

PyModuleDef module = {PyModuleDef_HEAD_INIT,
                      "_blocks_probe",
                      "Block library test probe",
                      -1,
                      methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__blocks_probe() { return PyModule_Create(&module); }
