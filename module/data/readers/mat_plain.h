#pragma once
// The numbers of MAT elements stored uncompressed (version 5 matrices and
// version 4 ones), read here at the places a listing of the file found rather
// than by the MAT library, which takes a short read for a whole one: the
// element there must still be the one listed, and every read must get all the
// bytes it asks for. The numbers are cast to the array's class as the library
// would.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "module/data/readers/mat_extent.h"
#include "module/data/readers/mat_walk.h"

namespace morvit::rd {

// The numeric array that `fields` lead to in the uncompressed version 5 matrix
// element at `place` of the file open as fd, whose header must be `header`
// (mat_walk.h).
walk_status_t find_plain_numbers(int fd, const element_place_t& place, bool swap, const listed_header_t& header,
                                 std::span<const listed_field_t> fields, numeric_array_t& out);

// The numbers of the version 4 matrix at `place`, when the file still holds
// its header words and name there.
walk_status_t find_v4_numbers(int fd, const v4_place_t& place, numeric_array_t& out);

// Where the version 4 matrix at `place` ends in the file.
std::uint64_t v4_end(const v4_place_t& place);

// Reads the stored numbers [first, first + n) of `array` in the file open as
// fd (`swap`: in the other byte order), each cast to the class T, into the
// samples out; false when the file does not hold them all. Long runs are read
// by several threads.
template <typename T>
bool read_stored_numbers(int fd, const numeric_array_t& array, bool swap, std::size_t first, std::size_t n,
                         double* out);

// The stored bytes of the whole array, so that numbers can be picked from
// memory; false when the file does not hold them all.
bool read_stored_bytes(int fd, const numeric_array_t& array, std::vector<unsigned char>& out);

}  // namespace morvit::rd
