#pragma once
// Where the top-level elements of a MAT file lie, read from the file before
// the MAT library reads it: how many lie wholly inside it, what each claims,
// and where the numbers that the reader reads itself are.
#include <cstdint>
#include <string>
#include <vector>

#include "module/data/readers/mat_packed.h"

namespace morvit::rd {

// How many top-level elements of a version 5 file lie wholly inside it, and
// whether the last one runs past its end. The library stops quietly at such an
// end, so this is the only sign of a cut file.
// Also tells, per element, whether an uncompressed variable claims more than it
// holds (see matrix_walk_t): the library would allocate that claim before
// reading, so a small hostile file could ask for gigabytes.
// A numeric array whose only fault is its element count can be stepped over by
// reading its header alone; any other oversized variable ends the listing.
enum class claim_t : std::uint8_t { fits, skip, stop };

// A version 4 matrix as the file holds it: where its header lies, the header's
// five words (type, rows, columns, imaginary flag, name length) and the name
// after it; its numbers follow the name.
struct v4_place_t {
  std::uint64_t at = 0;
  std::uint32_t words[5] = {};
  std::string name;
  bool swap = false;  // written in the other byte order

  // The data type its numbers are stored as (a version 5 one); 0 for none.
  std::uint32_t data_type() const;
  std::uint64_t data_at() const { return at + 20 + words[4]; }
  std::uint64_t count() const { return std::uint64_t{words[1]} * words[2]; }
};

struct extent_t {
  std::uint64_t complete = 0;
  bool truncated = false;
  std::vector<claim_t> claims;         // one per complete element
  std::vector<element_place_t> packed;  // per complete element: its data when compressed, else none
  std::vector<element_place_t> plain;   // per complete element: its data when an uncompressed matrix, else none
  std::vector<v4_place_t> v4;           // per complete version 4 variable
  bool claims_past_end = false;        // the first incomplete variable has a readable header
  bool swap = false;                   // written in the other byte order
};

// The extent of the version 5 file open as fd (retyped: the library reads its
// retyped copy, so dimensions of miUINT32 and names of miUTF8 are read right).
extent_t v5_extent(int fd, bool retyped);
// How many version 4 variables lie wholly inside the file open as fd, and where.
extent_t v4_extent(int fd);
// Whether the file open as fd starts with the 128-byte header of versions 5 and 7.3.
bool has_v5_header(int fd);

}  // namespace morvit::rd
