#pragma once
// Python's sys.stdout and sys.stderr sent to two native text callbacks through
// the built-in module "redir" (types "redir.stdoutType" and "redir.stderrType").
//
//   load_library -> PyImport_AppendInittab("redir", init_redir) -> start
//   set_callback_stdout/stderr -> redirect::install (first time: keep the
//     previous stream, make the redirection object, replace sys.stdout)
//   finalize -> redirect::restore (previous streams back, objects released)
#include <functional>
#include <string>

#include "base/python/capi.h"

namespace python::redirect {

using callback_t = std::function<void(std::string)>;

enum class stream_t { out, err };

// Installs `callback` on the stream's redirection object, making the object
// and putting it in place of sys.stdout / sys.stderr the first time. The
// caller holds the interpreter lock. Throws std::runtime_error when the object
// cannot be made.
void install(stream_t stream, callback_t callback);

// Puts back the streams found at the first installation and releases the
// redirection objects. The caller holds the interpreter lock.
void restore();

}  // namespace python::redirect

// Initialiser of the built-in module "redir", called by the runtime at start.
extern "C" PyObject* init_redir(void);
