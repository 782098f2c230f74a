#pragma once
// HDF5 files are walked first by a small program of ours, in a process of its
// own, before the reader opens them here: a damaged or hostile file can corrupt
// the library's memory, and that must end the helper, never the user's process.
#include <filesystem>

namespace morvit::rd {

// File name of the check program, in the program folder.
inline constexpr const char* hdf5_check_program = "ombrix_hdf5_check";

// How the check program ends: it walked the file, or the library refused the
// file with an error of its own (the reader then reports that error itself).
inline constexpr int hdf5_check_walked = 0;
inline constexpr int hdf5_check_refused = 3;

// Throws an error naming the file when the check program crashed, was killed
// or ran out of time on it. A file that passed is not checked again while its
// size and modification time stay the same.
void check_hdf5_file(const std::filesystem::path& path);

// The same check, always run.
void run_hdf5_check(const std::filesystem::path& path);

}  // namespace morvit::rd
