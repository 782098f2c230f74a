#pragma once
// Buffers written in place through an ombrix.Array (item assignment, in-place
// operators). A series whose samples sit in such a buffer no longer matches
// its sources, so memory pressure must keep it; the Array does not know which
// series, if any, shares its buffer, so it notes the buffer here.
#include "base/services/shared_vector.h"

namespace morvit {

// Notes v's buffer when another holder shares it.
void note_written(const trenka::shared_vector<double>& v);
bool was_written(const double* data);
// A buffer just read from the sources, at an address a freed buffer may have had.
void forget_written(const double* data);

}  // namespace morvit
