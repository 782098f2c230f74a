#pragma once
// The check program's read of a variable-length text dataset, for the reader
// in the caller's process: run in a fork of the program, so that a global heap
// the library trips over ends the fork. What the texts may take is bounded by
// the file's size, in the library's allocations for them and in the payload.
#include <string>

namespace morvit::rd::hdf5 {

// Reads every row of the text column `dataset` of the file at `path` and
// appends the payload of hdf5_texts.h. Throws what the library throws, and
// std::runtime_error when the dataset is no variable-length text column or its
// texts are more than the file can hold.
void read_texts(const std::string& path, const std::string& dataset, std::string& payload);

}  // namespace morvit::rd::hdf5
