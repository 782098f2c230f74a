/*
 * Reads 7z archives through libarchive, either to sum their declared file sizes or to extract them
 * under a folder. open_7zip probes the file, then opens it with only the 7z format enabled.
 * Extraction walks the headers, turns each name into a relative path, creates folders, streams
 * regular files through write_entry and warns about links. Library failures are mapped to codes by
 * result_of, and fail throws each code as a std::runtime_error carrying its name.
 */
#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/services/extract_target.h"
#include "base/services/log.h"
#include "base/services/zip.h"
#include "platform/os/utf8_text_scope.h"

namespace fs = std::filesystem;

namespace trenka::zip {

namespace {

// Reads in blocks of 262144 bytes.
constexpr size_t read_block = 1 << 18;

// The 7z result codes callers know; every failure is reported as one of them.
enum result_t : int {
  sz_ok = 0,
  sz_error_data = 1,
  sz_error_mem = 2,
  sz_error_crc = 3,
  sz_error_unsupported = 4,
  sz_error_input_eof = 6,
  sz_error_fail = 11,
  sz_error_archive = 16,
  sz_error_no_archive = 17,
};

std::string_view result_text(int result) {
  switch (result) {
    // Names cover codes outside result_t as well; any other value reads "Unknown error".
    case 1:
      return "SZ_ERROR_DATA";
    case 2:
      return "SZ_ERROR_MEM";
    case 3:
      return "SZ_ERROR_CRC";
    case 4:
      return "SZ_ERROR_UNSUPPORTED";
    case 5:
      return "SZ_ERROR_PARAM";
    case 6:
      return "SZ_ERROR_INPUT_EOF";
    case 7:
      return "SZ_ERROR_OUTPUT_EOF";
    case 8:
      return "SZ_ERROR_READ";
    case 9:
      return "SZ_ERROR_WRITE";
    case 10:
      return "SZ_ERROR_PROGRESS";
    case 11:
      return "SZ_ERROR_FAIL";
    case 12:
      return "SZ_ERROR_THREAD";
    case 16:
      return "SZ_ERROR_ARCHIVE";
    case 17:
      return "SZ_ERROR_NO_ARCHIVE";
    default:
      return "Unknown error";
  }
}

// Callers receive the code's name, not its number.
[[noreturn]] void fail(int result) { throw std::runtime_error(std::string(result_text(result))); }

bool mentions(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The one place where the archive library's failures become result codes.
int result_of(archive* reader, bool before_first_entry) {
  const int error = archive_errno(reader);
  const char* message = archive_error_string(reader);
  const std::string_view text = message != nullptr ? message : "";
  log::write_format(log::debug, "7z: {} (errno {})", text, error);
  // The tests run in order, so an out-of-memory errno wins over any text, and a CRC message wins
  // over the later ones.
  if (error == ENOMEM) {
    return sz_error_mem;
  }
  if (mentions(text, "CRC")) {
    return sz_error_crc;
  }
  // Only before the first header does an unrecognised format mean the file is not a 7z archive at
  // all.
  if (before_first_entry && mentions(text, "Unrecognized archive format")) {
    return sz_error_no_archive;
  }
  // Words are matched without their first letter, so both capitalisations hit.
  if (mentions(text, "nsupported") || mentions(text, "ncrypt") || mentions(text, "assphrase")) {
    return sz_error_unsupported;
  }
  if (mentions(text, "runcated") || mentions(text, "remature end")) {
    return sz_error_input_eof;
  }
  if (text.empty() || mentions(text, "amaged") || mentions(text, "nvalid")) {
    return sz_error_archive;
  }
  return sz_error_data;
}

struct reader_closer {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

void write_entry(archive* reader, archive_entry* entry, const fs::path& root,
                 const fs::path& relative) {
  fs::path failed;
  // Parent folders come first. A failure to create them, or the file itself, is reported as
  // sz_error_fail.
  if (!detail::try_create_folders(root, relative.parent_path(), failed)) {
    fail(sz_error_fail);
  }
  std::unique_ptr<detail::output_file_t> out;
  try {
    out = std::make_unique<detail::output_file_t>(root / relative);
  } catch (const std::exception&) {
    fail(sz_error_fail);
  }
  la_int64_t written = 0;
  for (;;) {
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(reader, &data, &size, &offset);
    if (status == ARCHIVE_EOF) {
      break;
    }
    // A CRC mismatch arrives as a warning: it still fails the entry.
    if (status != ARCHIVE_OK || offset != written) {
      // offset must equal the bytes written so far, so a block arriving out of sequence fails
      // instead of landing in the wrong place.
      fail(result_of(reader, false));
    }
    if (!out->write(data, size)) {
      fail(sz_error_fail);
    }
    written += static_cast<la_int64_t>(size);
  }
  try {
    out->finish();
  } catch (const std::exception&) {
    fail(sz_error_fail);
  }
  // Permission bits are applied only after the file is finished.
  detail::apply_mode(root / relative, archive_entry_perm(entry));
}

using reader_t = std::unique_ptr<archive, reader_closer>;

reader_t open_7zip(std::string_view archive_path) {
  const std::string archive_text(archive_path);
  // A file that cannot be opened for reading throws a plain text instead of a result code.
  if (std::FILE* file = std::fopen(archive_text.c_str(), "rb")) {
    std::fclose(file);
  } else {
    throw std::runtime_error("Error decompressing file");
  }
  reader_t reader(archive_read_new());
  if (!reader) {
    fail(sz_error_mem);
  }
  // Only the 7z format is enabled, so other archive kinds fail to open.
  archive_read_support_format_7zip(reader.get());
  // The archive's database sits at its end, so the reader must be able to seek.
  if (archive_read_open_filename(reader.get(), archive_text.c_str(), read_block) != ARCHIVE_OK) {
    fail(result_of(reader.get(), true));
  }
  return reader;
}

}  // namespace

std::uint64_t declared_size_7zip(std::string_view archive_path) {
  // Entry names are stored as UTF-16 and come out in the thread's character set.
  const ombrix::os::Utf8TextScope utf8_names;
  const reader_t reader = open_7zip(archive_path);
  std::uint64_t total = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    // A damaged database ends the count: extraction reports it.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      return total;
    }
    // Only regular files with a set, positive size count; reading the headers alone does not
    // decompress any data.
    if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry) &&
        archive_entry_size(entry) > 0) {
      total = detail::add_size(total, static_cast<std::uint64_t>(archive_entry_size(entry)));
    }
  }
}

void extract_7zip(std::string_view archive_path, std::string_view folder) {
  // Entry names are stored as UTF-16 and come out in the thread's character
  // set: UTF-8, as zip and tar.gz names are kept.
  const ombrix::os::Utf8TextScope utf8_names;
  const reader_t reader = open_7zip(archive_path);
  const fs::path root{std::string(folder)};
  // first stays true until a header has been read, which tells result_of whether an unrecognised
  // format means no archive at all.
  bool first = true;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) {
      return;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      fail(result_of(reader.get(), first));
    }
    first = false;
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    // The UTF-8 form of the name is preferred, then the raw one, then an empty name.
    const std::string name = utf8 != nullptr ? utf8 : (raw != nullptr ? raw : "");
    const auto relative = detail::safe_relative(name);
    const auto type = archive_entry_filetype(entry);
    // An entry is skipped with a warning when safe_relative yields nothing, or when it yields an
    // empty path and the entry is not a folder.
    if (!relative || (relative->empty() && type != AE_IFDIR)) {
      detail::warn_skipped(name);
      continue;
    }
    if (type == AE_IFDIR) {
      fs::path failed;
      // A folder that cannot be created is not reported here.
      detail::try_create_folders(root, *relative, failed);
    } else if (type == AE_IFREG) {
      write_entry(reader.get(), entry, root, *relative);
    } else if (type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr) {
      // Links only produce a warning and are never created.
      detail::warn_link(name);
    }
    // Special files are not extracted either.
  }
}

}  // namespace trenka::zip
