#pragma once
// The ARINC 717 mapping table: a fixed-width text file naming, per recorded
// variable, its words, subframes, bit range and scaling. Lines 1 to 11 are a
// header; after them a line of 4 to 17 bytes (break included) continues the
// word list of the last parameter, a longer one is a parameter line.
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/fdr/parameter.h"

namespace fdrdeck {

// Reads the open table (opened for binary reading: a CR before LF is dropped)
// into `parameters`, one record per distinct name in table order, then checks
// every parameter. Returns the notes, each ended by "\n": lines that are
// ignored, parameters without words and the checks' findings.
std::string read_table(std::FILE* table, std::vector<Parameter>& parameters);

}  // namespace fdrdeck
