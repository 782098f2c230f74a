#pragma once
// HDF5 files are walked first by a small program of ours, in a process of its
// own, before the reader opens them here: a damaged or hostile file can corrupt
// the library's memory, and that must end the helper, never the user's process.
// The program runs once per process as a server whose forks walk the files, so
// a check costs a fork, not a program start.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "module/data/readers/file_stamp.h"

namespace morvit::rd {

// File name of the check program, in the program folder.
inline constexpr const char* hdf5_check_program = "ombrix_hdf5_check";

// How the check program ends: it walked the file, the library refused the
// file with an error of its own (the program hands back its message, which
// the caller raises: a refused file is never opened in the caller's process),
// or the walk or read wanted more memory than the check allows it (an
// allocation was refused, whatever error the library then reported): the
// file is damaged, as when the check crashes or runs out of time.
inline constexpr int hdf5_check_walked = 0;
inline constexpr int hdf5_check_refused = 3;
inline constexpr int hdf5_check_out_of_memory = 5;

// The argument that makes the program a server of checks (see its main.cpp),
// and the wall-clock limit of one walk in seconds (a read of texts has limits
// that grow with the file, hdf5_texts.h).
inline constexpr const char* hdf5_check_serve = "--serve";
inline constexpr unsigned hdf5_check_seconds = 30;

// A request to the server starts with its kind: a walk of a file (the path
// follows), or a read of a variable-length text dataset (the path, a NUL, the
// dataset's full name).
inline constexpr char hdf5_check_walk_request = 'w';
inline constexpr char hdf5_check_texts_request = 't';

// Throws an error naming the file when the check program crashed, was killed,
// ran out of time, or ran past its memory or CPU time limit on it (naming the
// limit), and the library's message when the library refused the file. Only a
// file the check walked passes; it is not checked again while its stamp (size,
// modification time, inode) stays the same. Gives the stamp the file had when
// the check began, or none when it had none (it was checked all the same).
std::optional<file_stamp_t> check_hdf5_file(const std::filesystem::path& path);

// The same check, always run: by the check server of this process (started
// on first use, or earlier by start_hdf5_checker), or, when the server cannot
// answer, by a run of the program of its own.
void run_hdf5_check(const std::filesystem::path& path);

// The texts of the variable-length text column `dataset` of the file at `path`
// (`rows` of them, in a file of `file_size` bytes), read by the check server
// as their payload (hdf5_texts.h): the library reads such data only there.
// Throws an error naming the file and the dataset when the read crashed, ran
// out of time or memory, or was refused (then with the library's message), or
// when the answer is larger than `rows` texts of that file can be. A failed
// read is remembered for that version of the file (path, size, modification
// time, inode): a later call for the dataset throws the same error at once.
std::string read_hdf5_texts(const std::filesystem::path& path, const std::string& dataset, std::uint64_t rows,
                            std::uint64_t file_size);

// Starts the check server without waiting for it, so that the first file
// opened finds it ready; later calls do nothing. Never throws.
void start_hdf5_checker() noexcept;

}  // namespace morvit::rd
