#pragma once
// Whether a file can be handed to the dynamic loader without harm. The loader
// maps a library's segments straight from the file: a segment that reaches
// past the end of a cut-short file faults (SIGBUS) the moment it is touched,
// inside dlopen, before any error can be returned. Reading the ELF headers
// first finds such files without mapping anything.
#include <filesystem>
#include <string>

namespace ombrix::os {

// Empty when the file is a complete ELF shared library of this process's
// class and byte order, every segment inside the file; otherwise why not
// ("not an ELF file", "cut short: a segment reaches past its end", ...), worded
// to follow "the file is".
std::string library_defect(const std::filesystem::path& file);

}  // namespace ombrix::os
