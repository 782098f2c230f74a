/* A Python plug-in built as an extension module, for the discovery tests: the
 * module runs the contract's functions, written in Python, into its namespace.
 * Its init function follows the module's file stem, "ext_reader". */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static const char source[] =
    "def plugin_name(): return 'Extension reader'\n"
    "def plugin_version(): return '1.1'\n"
    "def plugin_author(): return 'Ext author'\n"
    "def plugin_date(): return '2025-02-03'\n"
    "def plugin_doc(): return 'Built as an extension module'\n"
    "def plugin_ext(): return '*.ext'\n"
    "def config_keys(): return ['Ext key']\n"
    "def config_hints(): return ['Ext hint']\n"
    "def compatible(path): return path.endswith('.ext')\n"
    "def init(path, values): return 0\n"
    "def list_names(path): return ['v']\n"
    "def load(path, name): return [0.0], [1.0]\n";

static struct PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, .m_name = "ext_reader", .m_doc = NULL, .m_size = -1, .m_methods = NULL};

PyMODINIT_FUNC PyInit_ext_reader(void) {
  PyObject* module = PyModule_Create(&definition);
  if (module == NULL) return NULL;
  PyObject* names = PyModule_GetDict(module);
  if (PyDict_SetItemString(names, "__builtins__", PyEval_GetBuiltins()) < 0) {
    Py_DECREF(module);
    return NULL;
  }
  PyObject* result = PyRun_String(source, Py_file_input, names, names);
  if (result == NULL) {
    Py_DECREF(module);
    return NULL;
  }
  Py_DECREF(result);
  return module;
}
