// The reader choice: the first test that succeeds decides.
//
//   path as given -> exists? -> regular file? -> plug-ins (native, then Python)
//   -> archive (extract, then the choice again on its first file, one level deep)
//   -> HDF5 -> .mat -> .xlsx
//   -> binary format named by both extension and magic (WAVE, Parquet, ArduPilot binary)
//   -> delimited probe (tab , ; |)
//   -> Parquet -> ArduPilot binary -> ArduPilot text -> WAVE -> not compatible
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/sys.h"
#include "module/data/bank.h"
#include "module/data/readers/archives.h"
#include "module/data/readers/line_source.h"
#include "module/data/readers/plugin_readers.h"
#include "module/data/readers/reader.h"
#include "module/data/readers/reader_delimited.h"
#include "module/data/readers/reader_factories.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotCompatible = "File is not compatible with any built-in loaders or plugins";
// An archive's first file is opened; an archive inside it is not extracted.
constexpr int kArchiveDepth = 1;
constexpr std::size_t kArduPilotHead = 89;
constexpr std::size_t kWaveHead = 12;
constexpr std::size_t kParquetMagic = 4;


// Up to n leading bytes of a file, read in binary mode.
std::string head(const fs::path& p, std::size_t n) {
  trenka::sys::File file(p, trenka::sys::File::mode_read | trenka::sys::File::mode_binary);
  const std::uint64_t got = file.read();
  return std::string(file.buffer().data, std::min<std::uint64_t>(got, n));
}

bool is_archive(const fs::path& p) {
  return trenka::sys::ext_check(p, ".7z") || trenka::sys::ext_check(p, ".zip") ||
         trenka::sys::ext_check(p, ".tar.gz");
}

bool is_regular(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("status", p, ec);
  return fs::is_regular_file(st);
}

bool parquet_magic(const std::string& bytes) { return bytes.compare(0, kParquetMagic, "PAR1") == 0; }

bool ardupilot_magic(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xA3 &&
         static_cast<unsigned char>(bytes[1]) == 0x95;
}

bool wave_magic(const std::string& bytes) {
  return bytes.size() >= kWaveHead && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
}

// Binary data can pass the delimited probe by chance: a file whose extension
// and leading bytes both name a binary format is that format.
std::shared_ptr<Reader> named_binary(const fs::path& p, const std::string& bytes) {
  if (trenka::sys::ext_check(p, ".wav") && wave_magic(bytes)) return make_wav_reader(p);
  if (trenka::sys::ext_check(p, ".parquet") && parquet_magic(bytes)) return make_parquet_reader(p);
  if (trenka::sys::ext_check(p, ".bin") && ardupilot_magic(bytes)) return make_ardupilot_bin_reader(p);
  return nullptr;
}

std::shared_ptr<Reader> built_in(const fs::path& p) {
  if (is_hdf5(p)) return make_hdf5_reader(p);
  if (trenka::sys::ext_check(p, ".mat")) return make_mat_reader(p);
  if (trenka::sys::ext_check(p, ".xlsx")) return make_xlsx_reader(p);
  const std::string bytes = head(p, kArduPilotHead);
  if (auto reader = named_binary(p, bytes)) return reader;
  for (char d : ReaderDelimited::delimiters) {
    if (ReaderDelimited::probe(p, d)) return make_delimited_reader(p, d);
  }
  if (trenka::sys::ext_check(p, ".parquet") || parquet_magic(bytes)) return make_parquet_reader(p);
  if (ardupilot_magic(bytes)) return make_ardupilot_bin_reader(p);
  {
    LineSource text(p);
    std::string_view first;
    if (text.next(first) && first.find("FMT, ") != std::string_view::npos) return make_ardupilot_txt_reader(p);
  }
  if (trenka::sys::ext_check(p, ".wav") && bytes.size() >= kWaveHead && bytes.compare(8, 4, "WAVE") == 0) {
    return make_wav_reader(p);
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<Reader> Bank::create_reader_from_file(std::string_view path) {
  return choose_reader(path, 0);
}

std::shared_ptr<Reader> Bank::choose_reader(std::string_view path, int archive_depth) {
  trace_scope traced("create_reader_from_file");
  const fs::path p = fs::path(std::string(path));
  if (!trenka::sys::exists(p)) throw trenka::exc::error_t(trenka::format("File {} not found", p.string()));
  // Before any reader or plug-in opens it: a FIFO would block the open.
  if (!is_regular(p)) throw trenka::exc::error_t(kNotCompatible);

  if (auto reader = plugin_reader_for(p)) return reader;

  if (is_archive(p)) {
    if (archive_depth >= kArchiveDepth) {
      throw trenka::exc::error_t(trenka::format("Archive {} lies inside another archive and is not opened", p.string()));
    }
    const archive_t& record = open_archive(path);
    return choose_reader(record.files.front(), archive_depth + 1);
  }

  if (auto reader = built_in(p)) return reader;
  throw trenka::exc::error_t(kNotCompatible);
}

std::shared_ptr<Reader> Bank::create_reader_from_file(std::string_view path, std::string_view plugin) {
  trace_scope traced("create_reader_from_file");
  const fs::path p = fs::path(std::string(path));
  const fs::path q = fs::path(std::string(plugin));
  if (!trenka::sys::exists(p)) throw trenka::exc::error_t(trenka::format("File {:s} not found", p.string()));
  if (!trenka::sys::exists(q)) throw trenka::exc::error_t(trenka::format("Plugin {:s} not found", q.string()));
  if (!is_regular(p)) throw trenka::exc::error_t(kNotCompatible);
  return make_named_plugin_reader(p, q);
}

std::shared_ptr<Reader> Bank::create_reader_from_realtime(std::string_view plugin) {
  trace_scope traced("create_reader_from_realtime");
  const fs::path q = fs::path(std::string(plugin));
  if (!trenka::sys::exists(q)) throw trenka::exc::error_t(trenka::format("Plugin {:s} not found", q.string()));
  return make_realtime_reader(q);
}

}  // namespace morvit::rd
