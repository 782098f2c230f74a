#pragma once
// Shared by the fuzz targets: the input as a file (readers and extractors take
// paths), a private HOME so logs and settings stay out of the user's folder,
// and a walk that loads every variable a reader lists.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "module/data/readers/reader.h"

namespace ombrix::fuzz {

// A folder of this process's own, made once: below /dev/shm when it exists, so
// the many small writes stay in memory.
inline const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    std::filesystem::path d = base / ("ombrix_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d / "home");
    ::setenv("HOME", (d / "home").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(work_dir(), ec);
    });
    return d;
  }();
  return dir;
}

// Writes the input to work_dir()/input<suffix> and returns that path.
inline std::filesystem::path input_file(const std::uint8_t* data, std::size_t size, const char* suffix) {
  std::filesystem::path path = work_dir() / (std::string("input") + suffix);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

// Loads the leaves of the reader's tree, at most max_loads of them.
inline void load_all(morvit::rd::Reader& reader, const morvit::rd::entry_t& entry, int& budget) {
  if (entry.children.empty()) {
    if (entry.full_name.empty() || budget-- <= 0) return;
    morvit::rd::rto_t request;
    request.main_name = entry.name;
    request.full_name = entry.full_name;
    try {
      reader.load(request);
    } catch (const std::exception&) {
    }
    return;
  }
  for (const auto& child : entry.children) load_all(reader, child, budget);
}

inline constexpr int max_loads = 64;

// Scans and loads a reader made from the input; errors thrown as exceptions are
// the expected outcome of bad input, anything else is a finding.
template <typename ReaderT, typename... Args>
int read_all(const std::uint8_t* data, std::size_t size, const char* suffix, Args... args) {
  const std::filesystem::path path = input_file(data, size, suffix);
  try {
    ReaderT reader(path, args...);
    reader.scan();
    int budget = max_loads;
    load_all(reader, reader.root, budget);
  } catch (const std::exception&) {
  }
  return 0;
}

// Extracts the input into a folder inside a fence folder; errors thrown as
// exceptions are expected, anything landing beside the folder is a finding.
inline int extract_fenced(const std::uint8_t* data, std::size_t size, const char* suffix,
                          void (*extract)(std::string_view archive, std::string_view folder)) {
  namespace fs = std::filesystem;
  const fs::path archive = input_file(data, size, suffix);
  const fs::path fence = work_dir() / "fence";
  const fs::path folder = fence / "out";
  std::error_code ec;
  fs::remove_all(fence, ec);
  fs::create_directories(folder);
  try {
    extract(archive.native(), folder.native());
  } catch (const std::exception&) {
  }
  for (const auto& item : fs::directory_iterator(fence))
    if (item.path() != folder) __builtin_trap();
  fs::remove_all(fence, ec);
  return 0;
}

}  // namespace ombrix::fuzz
