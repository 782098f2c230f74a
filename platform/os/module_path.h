#pragma once
// Where the running code lives.
// library_file: the file of the shared object that holds `address` (dladdr),
//   made absolute; empty when it cannot be found.
// executable_file: the running program's file (/proc/self/exe); empty when unknown.
#include <filesystem>

namespace ombrix::os {

std::filesystem::path library_file(const void* address);
std::filesystem::path executable_file();

}  // namespace ombrix::os
