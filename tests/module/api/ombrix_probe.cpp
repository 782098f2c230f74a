// _ombrix_probe: a test-only extension that stands where the user interface
// stands. It hands `ombrix.callback` a recording message handler (directly as
// a capsule, or through the host's set_callback_morvit) and decodes every
// recorded message into a dict: id, payload fields, shared buffers.
//
// It also drives the host as the user interface does (workspace update,
// wrappers and their calls, the data part of the workspace script,
// assignments of arrays), and exposes python_identifier (built from the module's own source) and
// a way to run a module object's clear function.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/capi.h"
#include "base/python/host.h"
#include "base/python/python_wrap.h"
#include "base/services/app.h"
#include "base/services/ilc.h"
#include "base/services/mem.h"
#include "base/services/rtd.h"
#include "module/api/identifier.h"

namespace {

namespace ilc = trenka::ilc;
using handler_t = std::function<void(std::shared_ptr<ilc::msgdata_t>)>;

// Every message the recorder receives, in arrival order; it keeps the shared payloads alive until
// clear() runs, so messages() can decode them long after they were posted and report how many
// holders a buffer has.
std::vector<std::shared_ptr<ilc::msgdata_t>> recorded;

// The handler whose address the capsules carry; as a namespace-scope object it outlives every
// capsule made from it, so the capsules need no destructor.
handler_t recorder = [](std::shared_ptr<ilc::msgdata_t> m) { recorded.push_back(std::move(m)); };

// Stores value under key and drops the caller's reference, since PyDict_SetItemString takes its
// own; a null value (a failed conversion) is skipped, so the key is simply absent from the dict.
void set_item(PyObject* dict, const char* key, PyObject* value) {
  if (value == nullptr) return;
  PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
}

template <std::size_t N>
PyObject* text_of(const char (&field)[N]) {
  // Takes the bytes before the first NUL, or the whole field when it holds none: for a char[8]
  // holding "abc" and zeros this gives b"abc", for eight letters all eight bytes. Bytes, not str,
  // so content that is not UTF-8 still comes through.
  const void* zero = std::memchr(field, 0, N);
  const std::size_t n = zero ? static_cast<const char*>(zero) - field : N;
  return PyBytes_FromStringAndSize(field, static_cast<Py_ssize_t>(n));
}

template <std::size_t N>
PyObject* terminated(const char (&field)[N]) {
  // True when a NUL occurs anywhere in the N bytes, which tells a test whether text_of cut the
  // field short or had to take it whole.
  return PyBool_FromLong(std::memchr(field, 0, N) != nullptr);
}

template <std::size_t N>
PyObject* all_zero(const char (&field)[N]) {
  // Checks every byte of the field, not only those up to a terminator.
  for (char c : field)
    if (c != 0) Py_RETURN_FALSE;
  Py_RETURN_TRUE;
}

// Turns a variant into a (kind, value) tuple; kinds not listed below come back as the raw 64-bit
// word, and a null text pointer as an empty string.
PyObject* var_of(const var_t& v) {
  PyObject* value = nullptr;
  switch (v.kind) {
    case var_t::k_bool:
      value = PyBool_FromLong(v.value.b);
      break;
    case var_t::k_int32:
      value = PyLong_FromLong(v.value.i32);
      break;
    case var_t::k_uint32:
      value = PyLong_FromUnsignedLong(v.value.u32);
      break;
    case var_t::k_int64:
      value = PyLong_FromLongLong(v.value.i64);
      break;
    case var_t::k_uint64:
      value = PyLong_FromUnsignedLongLong(v.value.u64);
      break;
    case var_t::k_double:
      value = PyFloat_FromDouble(v.value.f64);
      break;
    case var_t::k_text:
      value = PyUnicode_FromString(v.value.text ? v.value.text : "");
      break;
    default:
      value = PyLong_FromUnsignedLongLong(v.value.raw);
      break;
  }
  // "N" hands value's reference to the tuple, so no separate decref is needed.
  return Py_BuildValue("(iN)", static_cast<int>(v.kind), value);
}

PyObject* vector_of(const ilc::dto_vector_t& v) {
  // Reports a buffer by identity rather than content: its address and use count let a test see
  // whether two messages, or a message and the host, share one block, while word0 and word1 are
  // passed on as they are.
  return Py_BuildValue("{s:K,s:K,s:l,s:K,s:K}", "address", reinterpret_cast<unsigned long long>(v.data.data()), "size",
                       static_cast<unsigned long long>(v.data.size()), "holders", v.data.use_count(), "word0",
                       static_cast<unsigned long long>(v.word[0]), "word1", static_cast<unsigned long long>(v.word[1]));
}

// Fills the fields of a misc record: its key, both arguments through var_of, and its text with the
// flag that says whether the text ended inside the field.
void decode_misc(PyObject* d, const ilc::dto_misc_t& r) {
  set_item(d, "key", PyLong_FromUnsignedLong(r.key));
  set_item(d, "arg", Py_BuildValue("[NN]", var_of(r.arg[0]), var_of(r.arg[1])));
  set_item(d, "text", text_of(r.text));
  set_item(d, "text_terminated", terminated(r.text));
}

void decode_chart(PyObject* d, const ilc::dto_chart_t& r) {
  set_item(d, "chart", PyLong_FromUnsignedLongLong(r.id));
  // PyList_SET_ITEM steals each new item and fills the slots PyList_New left empty, so all eight
  // slots must be set before the list is used.
  PyObject* ival = PyList_New(8);
  for (int i = 0; i < 8; ++i) PyList_SET_ITEM(ival, i, PyLong_FromLong(r.ival[i]));
  set_item(d, "ival", ival);
  PyObject* dval = PyList_New(4);
  for (int i = 0; i < 4; ++i) PyList_SET_ITEM(dval, i, PyFloat_FromDouble(r.dval[i]));
  set_item(d, "dval", dval);
  set_item(d, "side", PyLong_FromLong(r.side));
  set_item(d, "flags", PyLong_FromUnsignedLongLong(r.flags));
  set_item(d, "style", PyLong_FromLong(r.style));
  set_item(d, "full_name", PyUnicode_FromString(r.full_name.c_str()));
  set_item(d, "name", PyUnicode_FromString(r.name.c_str()));
  set_item(d, "label", PyUnicode_FromString(r.label.c_str()));
  set_item(d, "id64", PyLong_FromUnsignedLongLong(r.id64));
  set_item(d, "x", vector_of(r.x));
  set_item(d, "y", vector_of(r.y));
  set_item(d, "z", vector_of(r.z));
}

void decode_obj2d(PyObject* d, const ilc::dto_obj2d_t& r) {
  set_item(d, "chart", PyLong_FromUnsignedLongLong(r.chart));
  // The seven reals and their keys sit in two parallel arrays, so an entry added to one must be
  // added to the other at the same place, and the loop count kept in step.
  const double reals[] = {r.x, r.y, r.xcenter, r.ycenter, r.diameter, r.height, r.width};
  const char* names[] = {"x", "y", "xcenter", "ycenter", "diameter", "height", "width"};
  for (int i = 0; i < 7; ++i) set_item(d, names[i], PyFloat_FromDouble(reals[i]));
  set_item(d, "rgb", Py_BuildValue("(iii)", r.red, r.green, r.blue));
  set_item(d, "visible", PyLong_FromLong(r.visible));
  set_item(d, "full", PyLong_FromLong(r.full));
  set_item(d, "text", text_of(r.text));
}

// Builds the dict for one message: id and has_payload always, then payload fields chosen by id.
// The payload is cast to the record type the id selects, so each case must match the record
// senders attach to that id.
PyObject* decode(const ilc::msgdata_t& m) {
  PyObject* d = PyDict_New();
  set_item(d, "id", PyLong_FromUnsignedLong(m.id));
  set_item(d, "has_payload", PyBool_FromLong(m.data != nullptr));
  const void* p = m.data.get();
  // Without a payload only id and has_payload are present.
  if (p == nullptr) return d;
  namespace id = ilc::id;
  switch (m.id) {
    case id::app_info:
    case id::app_selfie:
    case id::misc_bookmark:
    case id::misc_close:
    case id::misc_reset:
    case id::misc_set:
      decode_misc(d, *static_cast<const ilc::dto_misc_t*>(p));
      break;
    case id::app_error: {
      const auto& r = *static_cast<const ilc::dto_error_t*>(p);
      set_item(d, "text", text_of(r.text));
      set_item(d, "text_terminated", terminated(r.text));
      break;
    }
    case id::app_exit:
      set_item(d, "reserved_zero", all_zero(static_cast<const ilc::dto_exit_t*>(p)->reserved));
      break;
    case id::page_new_page:
    case id::page_del_page: {
      const auto& r = *static_cast<const ilc::dto_page_t*>(p);
      set_item(d, "page", PyLong_FromUnsignedLongLong(r.id));
      set_item(d, "name", text_of(r.name));
      set_item(d, "name_terminated", terminated(r.name));
      break;
    }
    case id::page_set_page: {
      const auto& r = *static_cast<const ilc::dto_page_set_page_t*>(p);
      set_item(d, "page", PyLong_FromUnsignedLongLong(r.id));
      set_item(d, "cols", PyLong_FromLong(r.cols));
      break;
    }
    case id::chart_save: {
      const auto& r = *static_cast<const ilc::dto_chart_save_t*>(p);
      set_item(d, "chart", PyLong_FromUnsignedLongLong(r.id));
      set_item(d, "path", text_of(r.path));
      set_item(d, "size", text_of(r.size));
      break;
    }
    case id::chart_set: {
      const auto& r = *static_cast<const ilc::dto_chart_set_chart_t*>(p);
      set_item(d, "chart", PyLong_FromUnsignedLongLong(r.id));
      set_item(d, "limits", Py_BuildValue("(dddddd)", r.lmax, r.lmin, r.rmax, r.rmin, r.ltick, r.rtick));
      // fit is a single char, returned as a one-byte bytes object.
      set_item(d, "fit", PyBytes_FromStringAndSize(&r.fit, 1));
      set_item(d, "xlabel", text_of(r.xlabel));
      break;
    }
    case id::obj2d_mark:
    case id::obj2d_flag:
    case id::obj2d_text:
    case id::obj2d_rectangle:
    case id::obj2d_datatip:
    case id::obj2d_circle:
    case id::obj2d_legend:
      decode_obj2d(d, *static_cast<const ilc::dto_obj2d_t*>(p));
      break;
    // Any id not named above is read as a chart record.
    default:
      decode_chart(d, *static_cast<const ilc::dto_chart_t*>(p));
      break;
  }
  return d;
}

// The capsule only points at recorder and has no destructor, so dropping it leaves the handler in
// place.
PyObject* capsule(PyObject*, PyObject*) { return PyCapsule_New(&recorder, ilc::callback_capsule_name, nullptr); }

// Default-constructed, so it holds no target; empty_capsule wraps it so a test can hand over a
// handler with nothing to call.
handler_t empty_handler;

PyObject* empty_capsule(PyObject*, PyObject*) {
  return PyCapsule_New(&empty_handler, ilc::callback_capsule_name, nullptr);
}

PyObject* foreign_capsule(PyObject*, PyObject* args) {
  const char* name = nullptr;
  // "|z" lets the name be omitted or None, giving a capsule with a null name, as well as any other
  // text.
  if (!PyArg_ParseTuple(args, "|z", &name)) return nullptr;
  return PyCapsule_New(&recorder, name, nullptr);
}

PyObject* install_via_host(PyObject*, PyObject*) {
  python::IPythonWrap* host = python::wrap();
  // Fails with RuntimeError when python::wrap() gives no host, instead of calling through a null
  // pointer.
  if (host == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "no host");
    return nullptr;
  }
  host->set_callback_morvit(recorder);
  Py_RETURN_NONE;
}

// Decodes the recorded messages in arrival order without removing them; clear() is what empties
// the record.
PyObject* messages(PyObject*, PyObject*) {
  PyObject* list = PyList_New(0);
  for (const auto& m : recorded) {
    PyObject* d = decode(*m);
    PyList_Append(list, d);
    Py_DECREF(d);
  }
  return list;
}

PyObject* clear(PyObject*, PyObject*) {
  recorded.clear();
  Py_RETURN_NONE;
}

PyObject* identifier(PyObject*, PyObject* args) {
  const char* text = nullptr;
  Py_ssize_t n = 0;
  // "y#" takes a bytes-like object with its length, so embedded NULs reach python_identifier, and
  // the result comes back as bytes.
  if (!PyArg_ParseTuple(args, "y#", &text, &n)) return nullptr;
  const std::string made = morvit::fn::python_identifier(std::string_view(text, static_cast<std::size_t>(n)));
  return PyBytes_FromStringAndSize(made.data(), static_cast<Py_ssize_t>(made.size()));
}

PyObject* clear_module(PyObject*, PyObject* module) {
  // Reads the tp_clear slot of the argument's type and calls it directly; the int it returns is
  // passed back unchanged.
  inquiry clear_slot = Py_TYPE(module)->tp_clear;
  if (clear_slot == nullptr) {
    PyErr_SetString(PyExc_TypeError, "object has no clear function");
    return nullptr;
  }
  return PyLong_FromLong(clear_slot(module));
}

PyObject* host_has_module(PyObject*, PyObject*) {
  python::IPythonWrap* host = python::wrap();
  // False both when there is no host and when the host exists but is not initialized.
  return PyBool_FromLong(host != nullptr && host->is_initialized());
}

PyObject* set_online(PyObject*, PyObject* flag) {
  // Goes by Python truth, so any truthy object sets the online flag and any falsy one clears it.
  if (PyObject_IsTrue(flag)) {
    trenka::rtd::set_online();
  } else {
    trenka::rtd::set_offline();
  }
  Py_RETURN_NONE;
}

// Application mode as the launcher would leave it: the library started and the
// entry table bound before the module is imported.
PyObject* start_app(PyObject*, PyObject*) {
  // Static so that the argv entry points at writable storage that lasts beyond this call.
  static char name[] = "ombrix_app";
  char* argv[] = {name, nullptr};
  trenka::init_app(1, argv);
  python::capi::bind_from_process();
  Py_RETURN_NONE;
}

PyObject* shut(PyObject*, PyObject*) {
  trenka::shut();
  Py_RETURN_NONE;
}

// The host, as the user interface reaches it.

std::vector<std::shared_ptr<python::IPythonWrapObject>> held;

// Copies the samples into a new list; the loop condition stops at once if PyList_New failed, and
// null is returned.
PyObject* vector_list(const trenka::shared_vector<double>& v) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.size()));
  for (std::uint64_t i = 0; list != nullptr && i < v.size(); ++i)
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(v[i]));
  return list;
}

// Uses the length, since a string_view need not end in NUL.
PyObject* text(std::string_view t) { return PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size())); }

// Describes a wrapper and, recursively, every child, so the dict for a parent holds the whole
// subtree; type is None when the wrapper gives no type name.
PyObject* describe(python::IPythonWrapObject& w) {
  PyObject* d = PyDict_New();
  set_item(d, "name", text(w.get_name()));
  set_item(d, "key", text(w.get_key()));
  set_item(d, "full_name", text(w.get_full_name()));
  set_item(d, "main_name", text(w.get_main_name()));
  set_item(d, "type", w.get_type_name() ? PyUnicode_FromString(w.get_type_name()) : Py_NewRef(Py_None));
  set_item(d, "repr", text(w.get_repr()));
  set_item(d, "id", PyLong_FromUnsignedLongLong(w.get_id()));
  set_item(d, "flags", PyLong_FromLongLong(w.get_flags()));
  set_item(d, "marked", PyBool_FromLong(w.is_marked()));
  set_item(d, "x", vector_list(w.get_xdata()));
  set_item(d, "y", vector_list(w.get_ydata()));
  set_item(d, "z", vector_list(w.get_zdata()));
  PyObject* children = PyList_New(0);
  for (auto it = w.children_begin(); it != w.children_end(); ++it) {
    PyObject* child = describe(**it);
    PyList_Append(children, child);
    Py_DECREF(child);
  }
  set_item(d, "children", children);
  return d;
}

// Calls through python::wrap() directly, so a host must exist before this is used; the host's
// update result comes back as an int.
PyObject* host_update(PyObject*, PyObject*) { return PyLong_FromLong(python::wrap()->update()); }

PyObject* wrapper(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  // None when no wrapper has the name.
  auto found = python::wrap()->find_by_name(name);
  if (!found) Py_RETURN_NONE;
  return describe(*found);
}

PyObject* wrapper_child(PyObject*, PyObject* args) {
  const char* name = nullptr;
  const char* child = nullptr;
  unsigned long long id = 0;
  // "z" allows child to be None, and then the child is looked up by id instead: wrapper_child("a",
  // None, 3) finds the child of "a" whose id is 3, while the id is ignored whenever a child name
  // is given.
  if (!PyArg_ParseTuple(args, "szK", &name, &child, &id)) return nullptr;
  auto found = python::wrap()->find_by_name(name);
  if (!found) Py_RETURN_NONE;
  auto c = child != nullptr ? found->find_child_by_name(child) : found->find_child_by_id(id);
  if (!c) Py_RETURN_NONE;
  return text(c->get_name());
}

// Keeps the wrapper of a name, so that it outlives its workspace variable.
PyObject* hold(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
  auto found = python::wrap()->find_by_name(name);
  if (!found) Py_RETURN_FALSE;
  // Appending keeps a shared reference, so the wrapper stays alive until release_held() even after
  // the host drops it; the same name held twice is kept twice.
  held.push_back(found);
  Py_RETURN_TRUE;
}

PyObject* release_held(PyObject*, PyObject*) {
  held.clear();
  Py_RETURN_NONE;
}

// Runs one wrapper operation on the wrapper of a name (or on the last held
// wrapper for the name "<held>") and gives its result, if any.
PyObject* wrapper_call(PyObject*, PyObject* args) {
  const char* name = nullptr;
  const char* op = nullptr;
  double a = 0.0;
  double b = 0.0;
  PyObject* object = nullptr;
  // a, b and object are optional; object stays null when omitted and is passed as is to
  // replace_xdata.
  if (!PyArg_ParseTuple(args, "ss|ddO", &name, &op, &a, &b, &object)) return nullptr;
  std::shared_ptr<python::IPythonWrapObject> w;
  if (std::strcmp(name, "<held>") == 0) {
    // With nothing held, w stays empty and the call returns None.
    if (!held.empty()) w = held.back();
  } else {
    w = python::wrap()->find_by_name(name);
  }
  if (!w) Py_RETURN_NONE;
  const std::string_view o = op;
  // load returns its own result; pattern and the flag operations return the flags as they stand
  // afterwards.
  if (o == "load") return PyLong_FromLong(w->call_load());
  if (o == "pattern") {
    w->call_pattern(a, b);
    return PyLong_FromLongLong(w->get_flags());
  }
  // These are separate ifs, not else-ifs: at most one matches, and operations with no result fall
  // through to None.
  if (o == "axpb") w->call_axpb(a, b);
  if (o == "aypb") w->call_aypb(a, b);
  if (o == "rt_read") w->call_rt_read();
  if (o == "rt_start") w->call_rt_start();
  if (o == "rt_stop") w->call_rt_stop();
  if (o == "replace_xdata") w->call_replace_xdata(object);
  // The number goes through uint32 to int32 so its 32-bit pattern survives: 4294967295.0 becomes
  // 0xffffffff and is passed as -1.
  if (o == "flag_on") w->set_flag_on(static_cast<std::int32_t>(static_cast<std::uint32_t>(a)));
  if (o == "flag_off") w->set_flag_off(static_cast<std::int32_t>(static_cast<std::uint32_t>(a)));
  if (o == "flag_on" || o == "flag_off") return PyLong_FromLongLong(w->get_flags());
  if (o == "get_path") {
    PyObject* list = PyList_New(0);
    for (const auto& path : w->call_get_path()) {
      PyObject* t = text(path);
      PyList_Append(list, t);
      Py_DECREF(t);
    }
    return list;
  }
  if (o == "repr") return text(w->get_repr());
  if (o == "describe") return describe(*w);
  // An unknown operation name also ends here.
  Py_RETURN_NONE;
}

PyObject* write_script(PyObject*, PyObject* args) {
  int containers = 1;
  // "p" reads containers as a truth value; it stays true unless given.
  if (!PyArg_ParseTuple(args, "|p", &containers)) return nullptr;
  char* buffer = nullptr;
  std::size_t size = 0;
  // open_memstream grows its own buffer, and buffer and size are only settled once the stream is
  // closed, so the string is built after fclose and the buffer is then released with free.
  FILE* stream = open_memstream(&buffer, &size);
  if (stream == nullptr) return PyErr_SetFromErrno(PyExc_OSError);
  python::wrap()->write_script(stream, containers != 0);
  std::fclose(stream);
  PyObject* result = PyUnicode_FromStringAndSize(buffer, static_cast<Py_ssize_t>(size));
  std::free(buffer);
  return result;
}

// The text whole, a NUL included, as the window hands a job over.
PyObject* run_text(PyObject*, PyObject* args) {
  const char* code = nullptr;
  Py_ssize_t size = 0;
  int record = 0;
  // record is optional and false unless given; the length from "s#" is passed along with the text.
  if (!PyArg_ParseTuple(args, "s#|p", &code, &size, &record)) return nullptr;
  return PyLong_FromLong(python::wrap()->run_text(std::string_view(code, static_cast<std::size_t>(size)), record != 0));
}

// The host's recorded commands: [(text, {name: id64 read}, id64 made)].
PyObject* history(PyObject*, PyObject*) {
  // dynamic_cast yields null both without a host and when the host is not a PythonWrap, and either
  // way the result is None, since history is reached only through that class.
  auto* host = dynamic_cast<python::PythonWrap*>(python::wrap());
  if (host == nullptr) Py_RETURN_NONE;
  PyObject* list = PyList_New(0);
  for (const python::recorded_command_t& command : host->history()) {
    PyObject* reads = PyDict_New();
    // Names are dict keys, so a name read twice in one command keeps only its last id.
    for (const auto& [name, id] : command.reads) set_item(reads, name.c_str(), PyLong_FromUnsignedLongLong(id));
    // "N" hands the text and reads references to the tuple.
    PyObject* one = Py_BuildValue("(NNK)", text(command.text), reads, static_cast<unsigned long long>(command.made));
    PyList_Append(list, one);
    Py_DECREF(one);
  }
  return list;
}

// Copies a list of numbers into a malloc'd block and sets n to its length; at least one double is
// allocated, so an empty list still yields a block to pass on with n zero.
double* block_of(PyObject* values, std::uint64_t& n) {
  n = static_cast<std::uint64_t>(PyList_Size(values));
  auto* block = static_cast<double*>(std::malloc((n ? n : 1) * sizeof(double)));
  for (std::uint64_t i = 0; i < n; ++i) block[i] = PyFloat_AsDouble(PyList_GetItem(values, static_cast<Py_ssize_t>(i)));
  return block;
}

PyObject* assign(PyObject*, PyObject* args) {
  const char* name = nullptr;
  PyObject* values = nullptr;
  // "O!" accepts only a list (or a list subclass) for values and raises TypeError otherwise.
  if (!PyArg_ParseTuple(args, "sO!", &name, &PyList_Type, &values)) return nullptr;
  std::uint64_t n = 0;
  double* block = block_of(values, n);
  return PyLong_FromLong(python::wrap()->assign(name, block, n));
}

PyObject* set_attr_array(PyObject*, PyObject* args) {
  const char* name = nullptr;
  const char* attribute = nullptr;
  PyObject* values = nullptr;
  if (!PyArg_ParseTuple(args, "ssO!", &name, &attribute, &PyList_Type, &values)) return nullptr;
  std::uint64_t n = 0;
  double* block = block_of(values, n);
  // The host's result code comes back as an int.
  return PyLong_FromLong(python::wrap()->set_attr(name, attribute, block, n));
}

// The memory budget: sets it and gives the one it replaced.
PyObject* set_memory_budget(PyObject*, PyObject* args) {
  unsigned long long bytes = 0;
  if (!PyArg_ParseTuple(args, "K", &bytes)) return nullptr;
  // exchange swaps atomically, so the value returned is exactly the budget this call replaced.
  return PyLong_FromUnsignedLongLong(trenka::mem::memory_bank.exchange(bytes));
}

// Bytes of loaded data the memory budget counts.
PyObject* memory_used(PyObject*, PyObject*) { return PyLong_FromUnsignedLongLong(trenka::mem::memory_used.load()); }

PyObject* is_online(PyObject*, PyObject*) { return PyBool_FromLong(trenka::rtd::is_online()); }

// Python names follow the C functions except python_identifier, served by identifier, and
// host_bound, served by host_has_module.
PyMethodDef probe_methods[] = {
    {"set_memory_budget", set_memory_budget, METH_VARARGS, "Set the memory budget, giving the old one"},
    {"memory_used", memory_used, METH_NOARGS, "Bytes of loaded data the memory budget counts"},
    {"is_online", is_online, METH_NOARGS, "The real-time online flag"},
    {"host_update", host_update, METH_NOARGS, "Rebuild the host's object list"},
    {"wrapper", wrapper, METH_VARARGS, "The wrapper of a (dotted) name, described"},
    {"wrapper_child", wrapper_child, METH_VARARGS, "A child found by name or id: its name"},
    {"hold", hold, METH_VARARGS, "Keep the wrapper of a name"},
    {"release_held", release_held, METH_NOARGS, "Drop the kept wrappers"},
    {"wrapper_call", wrapper_call, METH_VARARGS, "Run one wrapper operation"},
    {"write_script", write_script, METH_VARARGS, "The data part of the workspace script"},
    {"run_text", run_text, METH_VARARGS, "Run text through the host"},
    {"history", history, METH_NOARGS, "The host's recorded commands with what they read and made"},
    {"assign", assign, METH_VARARGS, "Assign an array to a dotted name through the host"},
    {"set_attr_array", set_attr_array, METH_VARARGS, "Set an array attribute through the host"},
    {"start_app", start_app, METH_NOARGS, "Start the base library in application mode and bind the table"},
    {"shut", shut, METH_NOARGS, "Shut the base library down"},
    {"set_online", set_online, METH_O, "Set or clear the real-time online flag"},
    {"capsule", capsule, METH_NOARGS, "A named capsule around the recording handler"},
    {"empty_capsule", empty_capsule, METH_NOARGS, "A named capsule around an empty handler"},
    {"foreign_capsule", foreign_capsule, METH_VARARGS, "A capsule of another name (or none)"},
    {"install_via_host", install_via_host, METH_NOARGS, "Install the recorder through the host"},
    {"messages", messages, METH_NOARGS, "The recorded messages, decoded"},
    {"clear", clear, METH_NOARGS, "Forget the recorded messages"},
    {"python_identifier", identifier, METH_VARARGS, "The module's identifier rule on bytes"},
    {"clear_module", clear_module, METH_O, "Run a module object's clear function"},
    {"host_bound", host_has_module, METH_NOARGS, "The host's entry table is bound"},
    {nullptr, nullptr, 0, nullptr}};

// m_size -1: the probe keeps its state in namespace-scope globals (recorded, held), not in
// per-module state.
PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "_ombrix_probe", nullptr, -1, probe_methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__ombrix_probe() { return PyModule_Create(&probe_def); }
