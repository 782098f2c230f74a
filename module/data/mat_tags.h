#pragma once
// MAT version 5 files written by other tools may store a variable's dimensions
// as miUINT32 and its name as miUTF8; the MAT library reads only miINT32 and
// miINT8 there and then loses the variable. Such files are read through a copy
// with those tags retyped (the bytes stay: same width, same text).
#include <filesystem>

namespace morvit::rd {

// Writes the retyped copy of the file at path to copy and returns true, or
// returns false (writing nothing) when the file needs none. Variables inside
// compressed elements are retyped when the element's own header needs it.
// Throws std::runtime_error when the copy cannot be written.
bool retype_mat_tags(const std::filesystem::path& path, const std::filesystem::path& copy);

}  // namespace morvit::rd
