#pragma once
// Where the running code lives.
// library_file: the file of the shared object that holds `address` (dladdr),
//   made absolute; empty when it cannot be found.
// executable_file: the running program's file (/proc/self/exe); empty when unknown.
// program_beside_library: a helper program `name` in the folder of the shared
//   object that holds `address`, or in the bin folder beside that folder (where
//   test programs find the program folder); empty when it is in neither.
#include <filesystem>
#include <string_view>

namespace ombrix::os {

std::filesystem::path library_file(const void* address);
std::filesystem::path executable_file();
std::filesystem::path program_beside_library(const void* address, std::string_view name);

}  // namespace ombrix::os
