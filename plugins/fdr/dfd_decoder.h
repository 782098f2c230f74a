#pragma once
// Decoding of one parameter's samples from a .dfd recording: whole blocks of
// 4096 bytes, each one subframe of ARINC 717 words with its time.
#include <string>

#include "plugins/fdr/parameter.h"

namespace fdrdeck {

// Fills the parameter's times and values from the file at `path`, unless it
// holds samples already. A file that cannot be opened or holds no complete
// block leaves them empty.
void read_dfd(Parameter& parameter, const char* path);

// What opening a recording finds: `error` when the file is none (cannot be
// opened, no regular file, empty, or no whole block of words opened by a
// subframe's sync word), `note` when it ends in a cut block that decoding
// leaves out. Each text ends in a line break.
struct recording_check_t {
  std::string error;
  std::string note;
};
recording_check_t check_recording(const char* path);

}  // namespace fdrdeck
