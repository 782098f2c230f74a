/* A library that exports the names of the Python runtime but reports version
   3.12: the host must refuse it, end what it started and unbind everything. */
#define FAKE(name) \
  void* name(void) { return 0; }

/* Each runtime name, data objects such as PyExc_Exception included, is exported as a function
   returning null, so a lookup by name finds an address for every one of them. */
FAKE(Py_DecRef) FAKE(Py_IncRef) FAKE(PyExc_Exception) FAKE(PyExc_RuntimeError) FAKE(PyErr_Clear)
FAKE(PyErr_Occurred) FAKE(PyErr_Fetch) FAKE(PyErr_Print) FAKE(PyErr_Restore) FAKE(PyErr_SetString)
FAKE(PyRun_SimpleFileExFlags) FAKE(PyRun_SimpleStringFlags) FAKE(PyImport_Import)
FAKE(PyImport_AddModule) FAKE(PyModule_AddObject) FAKE(PyModule_Create2) FAKE(PyModule_GetDict)
FAKE(PyCapsule_New) FAKE(PyDict_New) FAKE(PyDict_GetItemString) FAKE(PyDict_SetItemString)
FAKE(PyDict_Size) FAKE(PyDict_Next) FAKE(PyFloat_Type) FAKE(PyFloat_AsDouble) FAKE(PyFloat_FromDouble)
FAKE(PyLong_AsLong) FAKE(PyLong_AsLongLong) FAKE(PyLong_AsUnsignedLongLong) FAKE(PyLong_FromLong)
FAKE(PyLong_FromLongLong) FAKE(PyLong_FromUnsignedLong) FAKE(PyLong_FromUnsignedLongLong)
FAKE(PyList_New) FAKE(PyList_Append) FAKE(PyList_GetItem) FAKE(PyList_SetItem) FAKE(PyList_Size)
FAKE(PyTuple_New) FAKE(PyTuple_GetItem) FAKE(PyTuple_SetItem) FAKE(PyTuple_Size) FAKE(Py_BuildValue)
FAKE(PyArg_ParseTuple) FAKE(PyType_GenericNew) FAKE(PyType_Ready) FAKE(PySys_GetObject)
FAKE(PySys_SetObject) FAKE(PySys_WriteStdout) FAKE(PyBytes_AsString) FAKE(PyUnicode_AsEncodedString)
FAKE(PyUnicode_FromString) FAKE(PyObject_GetAttrString) FAKE(PyObject_HasAttrString)
FAKE(PyObject_SetAttrString) FAKE(PyObject_Repr) FAKE(PyObject_Str) FAKE(PyObject_Call)
FAKE(PyObject_CallMethod) FAKE(PyRun_StringFlags) FAKE(PyRun_FileExFlags) FAKE(PyErr_ExceptionMatches)
FAKE(PyErr_NormalizeException) FAKE(PyExc_SystemExit) FAKE(PyUnicode_DecodeUTF8)
FAKE(PyBytes_AsStringAndSize) FAKE(PyObject_IsTrue) FAKE(PyLong_Type) FAKE(PyList_Type)
FAKE(PyImport_AppendInittab)

static int initialized = 0;
/* Counts Py_Finalize calls; fake_finalize_count exposes it so a test can see whether the runtime
   that was started got ended. */
static int finalized = 0;
/* Rises with each PyGILState_Ensure and falls with each Release, so zero means every lock taken
   was given back. */
static int lock_balance = 0;

/* Its leading 3.12 is the version the host has to refuse. */
const char* Py_GetVersion(void) { return "3.12.1 (main, fake runtime)"; }
int PyGILState_Ensure(void) { ++lock_balance; return 0; }
void PyGILState_Release(int state) { (void)state; --lock_balance; }
/* Sets the flag that Py_IsInitialized reports and Py_Finalize clears. */
void Py_InitializeEx(int signals) { (void)signals; initialized = 1; }
int Py_IsInitialized(void) { return initialized; }
void* PyImport_ImportModule(const char* name) { (void)name; return 0; }
/* A non-null address stands for the saved thread state; PyEval_RestoreThread ignores whatever it
   is given. */
void* PyEval_SaveThread(void) { return &initialized; }
void PyEval_RestoreThread(void* state) { (void)state; }
/* Each call is counted, a repeated one included, even once the flag is already clear. */
void Py_Finalize(void) { initialized = 0; ++finalized; }

/* These probes are not runtime names; they only read the fake's counters for a test. */
int fake_finalize_count(void) { return finalized; }
int fake_lock_balance(void) { return lock_balance; }
