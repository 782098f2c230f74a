#pragma once
// An open C stream, closed when its owner goes.
#include <cstdio>
#include <memory>

namespace fdrdeck {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using File = std::unique_ptr<std::FILE, FileCloser>;

// Null when the file cannot be opened.
inline File open_file(const char* path, const char* mode) { return File(std::fopen(path, mode)); }

}  // namespace fdrdeck
