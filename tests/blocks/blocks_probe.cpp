// _blocks_probe: a test-only extension that drives the block library from
// Python the way the module's model type will: blocks through the factory,
// links into the shared properties, build, run, and the run's result object
// taken over; and what an ombrix.Model holds of one block. The module must be
// imported first (it binds the interpreter for the shared libraries).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <string>

#include "module/api/model_type.h"
#include "blocks/blocks.h"
#include "blocks/meta_block.h"
#include "blocks/result_text.h"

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

// A property value as (kind, value): texts as str (None without text), the
// numbers as float or int.
PyObject* var_value(const var_t& v) {
  switch (v.kind) {
    case var_t::k_text:
      return Py_BuildValue("(iz)", v.kind, v.value.text);
    case var_t::k_double:
    case var_t::k_float:
      return Py_BuildValue("(id)", v.kind, static_cast<double>(v));
    default:
      return Py_BuildValue("(iK)", v.kind, static_cast<unsigned long long>(v));
  }
}

PyObject* float_list(const double* values, std::size_t n) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
  for (std::size_t i = 0; list != nullptr && i < n; ++i)
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(values[i]));
  return list;
}

// describe(model, id) -> dict of the block as the model's meta model holds
// it: type, name, parent, n_in, n_out, inports, outports, properties
// {key: (kind, value)}, and the table (bp1, bp2, table) or series (x, y) data
// handed over; None when the model has no block with the id.
PyObject* describe(PyObject*, PyObject* args) {
  PyObject* model = nullptr;
  unsigned long long id = 0;
  if (!PyArg_ParseTuple(args, "OK", &model, &id)) return nullptr;
  if (std::string(Py_TYPE(model)->tp_name) != "Model") {
    PyErr_SetString(PyExc_TypeError, "an ombrix.Model is needed");
    return nullptr;
  }
  auto* record = reinterpret_cast<morvit::fn::ModelObject*>(model);
  auto* block = dynamic_cast<trenka::MetaBlock*>(record->meta_model->find_block(id));
  if (block == nullptr) Py_RETURN_NONE;
  const trenka::PropertiesBlock& p = block->properties();
  PyObject* properties = PyDict_New();
  for (const auto& [key, entry] : p.properties) {
    PyObject* v = var_value(entry.value);
    PyDict_SetItemString(properties, key.c_str(), v);
    Py_XDECREF(v);
  }
  PyObject* table =
      block->table_given()
          ? Py_BuildValue("(NNN)", float_list(block->bp1().data(), block->bp1().size()),
                          float_list(block->bp2().data(), block->bp2().size()),
                          float_list(block->table().data(), block->table().size()))
          : Py_NewRef(Py_None);
  PyObject* series =
      block->series_given()
          ? Py_BuildValue("(NN)", float_list(block->series_x().data(), block->series_x().size()),
                          float_list(block->series_y().data(), block->series_y().size()))
          : Py_NewRef(Py_None);
  return Py_BuildValue("{s:s#,s:s#,s:K,s:K,s:K,s:i,s:i,s:N,s:N,s:N}", "type", block->type().data(),
                       static_cast<Py_ssize_t>(block->type().size()), "name", p.name.data(),
                       static_cast<Py_ssize_t>(p.name.size()), "parent", p.parent, "n_in", p.n_in,
                       "n_out", p.n_out, "inports", block->inport_count(), "outports",
                       block->outport_count(), "properties", properties, "table", table, "series",
                       series);
}

PyMethodDef methods[] = {{"run", run, METH_VARARGS, "Build and run a model"},
                         {"describe", describe, METH_VARARGS, "A block of an ombrix.Model"},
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
