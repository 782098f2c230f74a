#pragma once
// Decoding of one parameter's samples from a .dfd recording: whole blocks of
// 4096 bytes, each one subframe of ARINC 717 words with its time.
#include "plugins/fdr/parameter.h"

namespace fdrdeck {

// Fills the parameter's times and values from the file at `path`, unless it
// holds samples already. A file that cannot be opened or holds no complete
// block leaves them empty.
void read_dfd(Parameter& parameter, const char* path);

}  // namespace fdrdeck
