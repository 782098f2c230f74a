#pragma once
// Archives opened as data sources: each is extracted once into a folder of the
// per-user cache and recorded here, so that a container can name the archive
// as its source and the folders go when the module is cleaned up.
//
// The folder is the archive's file name plus a hash of its absolute path and
// the process id, so two archives of the same name from different folders, or
// one archive opened by two processes, never share one; it is emptied before
// extraction, so files of an earlier run never show up.
//
// An archive opened again is extracted again when its stamp (size,
// modification time, device, inode, taken before extraction) changed: into a
// new folder, the same name with a sequence number, whose record is then
// registered under the path. The earlier record stays (its files may still be
// read) until the module's clean-up.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "module/data/readers/file_stamp.h"

namespace morvit::rd {

struct archive_t {
  // Extracts the archive (.7z, .tar.gz or .zip, by its ending in any letter
  // case) and lists its files; throws on failure, and when it holds no file
  // ("No files has been extracted"), and leaves no folder behind.
  explicit archive_t(std::string_view archive_path, std::uint64_t sequence = 0);
  // Removes the folder with everything in it; errors are ignored.
  ~archive_t();
  archive_t(const archive_t&) = delete;
  archive_t& operator=(const archive_t&) = delete;

  // The regular files extracted, full paths: those at the top level in name
  // order, then those in folders in path order, and last the metadata other
  // desktops pack (__MACOSX, ._*, .DS_Store, Thumbs.db, desktop.ini). The
  // first is the one opened.
  std::vector<std::string> files;
  std::filesystem::path folder;
  // The extractions of the same path so far before this one.
  std::uint64_t sequence = 0;
  // The archive's stamp before extraction; none when it could not be taken.
  file_stamp_t stamp;
  bool stamped = false;
  // The record this one replaced under its path, kept for its files.
  std::unique_ptr<archive_t> earlier;
};

// Refuses an archive whose entries declare more bytes than `available`, the
// free space of `cache`, with a std::runtime_error naming the archive and the
// sizes.
void check_room(std::string_view archive_path, std::uint64_t declared, const std::filesystem::path& cache,
                std::uint64_t available);

// Registered archives by absolute path. Made by the module's start-up and
// destroyed by its clean-up (before the bank); the holder is lasting.
using archive_map_t = std::unordered_map<std::string, std::unique_ptr<archive_t>>;
extern std::unique_ptr<archive_map_t>& archives;

// The registry key of an archive path: absolute and normalised.
std::string archive_key(std::string_view archive_path);

// The extraction folder for an archive path (cache folder / name-hash-pid,
// then -sequence for an extraction after the first).
std::filesystem::path archive_folder(std::string_view archive_path, std::uint64_t sequence = 0);

// The record of the archive at path: the registered one while the archive
// keeps its stamp, or a new extraction that is then registered. Throws when
// extraction fails (the registered record stays as it was).
const archive_t& open_archive(std::string_view archive_path);

// The registered archive path one of whose extractions has `file` as its
// first extracted file ('\' and '/' taken as the same separator); null when
// none.
const std::string* archive_of(std::string_view file);

}  // namespace morvit::rd
