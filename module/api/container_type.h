#pragma once
// ombrix.Container: the Python handle on one opened source (a file, a file
// read by a plug-in, a live source) and its top-level series as attributes.
#include <Python.h>

#include "module/data/buffers/records.h"

namespace morvit::fn {

extern PyTypeObject container_type;

// The record of an ombrix.Container, or null.
ContainerObject* container_of(PyObject* o);

// The second construction stage: binds the container to the object and makes
// one TimeSeries attribute per new top-level series. 0, or -1 with the error
// set. Also used by the clipboard creator after it set `held`.
int container_init_post(PyObject* self);

}  // namespace morvit::fn
