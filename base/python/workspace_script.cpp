#include "base/python/python_wrap.h"

namespace python {

// The data part of the workspace script is made from the module's Container
// records and the TimeSeries objects' recorded commands; it is written once
// the module shares those records with the host. Until then nothing is
// written, and the caller's script stays valid.
void PythonWrap::write_script(FILE*, bool) {}

}  // namespace python
