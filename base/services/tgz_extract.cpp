// The tar walk over a gzip stream (zlib reads plain files unchanged):
//
//   read 512-byte block ─┬─ header expected: end block? → done
//                        │    checksum, mode, time, size → entry kind:
//                        │      folder → create; file → open, expect data;
//                        │      GNU long name / PAX record → name (and size,
//                        │      time) of the next header; other kinds → skip data
//                        └─ data expected: write (or skip) up to 512 bytes
//   done → rest of the stream read (gzip CRC check), times and modes set newest
//   first, stream closed.
#include <algorithm>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "base/services/extract_target.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/zip.h"

namespace fs = std::filesystem;

namespace trenka::zip {

namespace {

constexpr std::size_t block_size = 512;
constexpr std::int64_t max_record_size = 1 << 20;  // PAX extended header data
constexpr std::size_t drain_piece = 65536;

// Header field offsets and lengths.
constexpr std::size_t name_at = 0, name_len = 100;
constexpr std::size_t mode_at = 100, mode_len = 8;
constexpr std::size_t size_at = 124, size_len = 12;
constexpr std::size_t mtime_at = 136, mtime_len = 12;
// The file clock counts nanoseconds in 64 bits from an epoch in 2174: stored
// times outside 1906...2255 are pinned to these ends instead of overflowing.
constexpr std::int64_t min_mtime = -2'000'000'000;
constexpr std::int64_t max_mtime = 9'000'000'000;
constexpr std::size_t checksum_at = 148, checksum_len = 8;
constexpr std::size_t type_at = 156;
constexpr std::size_t magic_at = 257;
constexpr std::size_t prefix_at = 345, prefix_len = 155;
constexpr std::size_t long_name_compared = 99;

using block_t = std::array<char, block_size>;

[[noreturn]] void broken() { throw exc::error_t("broken archive"); }

struct gz_closer {
  void operator()(gzFile_s* gz) const { gzclose(gz); }
};
using gz_handle = std::unique_ptr<gzFile_s, gz_closer>;

// Digits 0-7 accumulate, blanks are skipped and a NUL ends the field; anything else
// makes it invalid. A first byte with the top bit set starts a big-endian binary
// number (large sizes); negative ones are refused.
std::optional<std::int64_t> number_field(const char* field, std::size_t length) {
  const auto first = static_cast<unsigned char>(field[0]);
  if (first & 0x80u) {
    if (first != 0x80u) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < length; ++i) {
      if (value > (std::numeric_limits<std::uint64_t>::max() >> 8)) {
        return std::nullopt;
      }
      value = (value << 8) | static_cast<unsigned char>(field[i]);
    }
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
  }
  std::int64_t value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = field[i];
    if (c == '\0') {
      break;
    }
    if (c == ' ') {
      continue;
    }
    if (c < '0' || c > '7') {
      return std::nullopt;
    }
    value = value * 8 + (c - '0');
  }
  return value;
}

// The stored checksum counts the header's bytes with its own field as blanks; old
// writers summed signed chars.
bool checksum_ok(const block_t& block) {
  const auto stored = number_field(block.data() + checksum_at, checksum_len);
  if (!stored) {
    return false;
  }
  std::int64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < block_size; ++i) {
    const char c = (i >= checksum_at && i < checksum_at + checksum_len) ? ' ' : block[i];
    unsigned_sum += static_cast<unsigned char>(c);
    signed_sum += static_cast<signed char>(c);
  }
  return *stored == unsigned_sum || *stored == signed_sum;
}

std::string text_field(const char* field, std::size_t length) {
  return std::string(field, strnlen(field, length));
}

// One extended-header record set ("<length> <key>=<value>\n" ...); only the keys that
// shape the next entry are kept.
struct pax_t {
  std::optional<std::string> path;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> mtime;
};

std::optional<std::int64_t> decimal(std::string_view text, bool allow_fraction) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && allow_fraction && i > 0) {
      break;
    }
    if (c < '0' || c > '9' || value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

pax_t parse_pax(std::string_view data) {
  pax_t pax;
  while (!data.empty()) {
    const std::size_t blank = data.find(' ');
    if (blank == std::string_view::npos) {
      broken();
    }
    const auto length = decimal(data.substr(0, blank), false);
    if (!length || *length <= static_cast<std::int64_t>(blank) + 1 ||
        *length > static_cast<std::int64_t>(data.size()) || data[*length - 1] != '\n') {
      broken();
    }
    const std::string_view record = data.substr(blank + 1, *length - blank - 2);
    data.remove_prefix(*length);
    const std::size_t equals = record.find('=');
    if (equals == std::string_view::npos) {
      broken();
    }
    const std::string_view key = record.substr(0, equals);
    const std::string_view value = record.substr(equals + 1);
    if (key == "path") {
      pax.path = std::string(value);
    } else if (key == "size") {
      pax.size = decimal(value, false);
      if (!pax.size) {
        broken();
      }
    } else if (key == "mtime") {
      pax.mtime = decimal(value, true);
    }
  }
  return pax;
}

struct attribute_t {
  fs::path path;
  unsigned mode;
  std::int64_t mtime;
};

class tar_reader_t {
 public:
  tar_reader_t(gzFile gz, fs::path root) : gz_(gz), root_(std::move(root)) {}

  void run() {
    for (;;) {
      const int count = read_block();
      if (expect_header_) {
        if (count == 0 || block_[0] == '\0') {
          break;
        }
        if (count != static_cast<int>(block_size)) {
          broken();
        }
        header();
      } else {
        data(count);
      }
      if (remaining_ == 0) {
        expect_header_ = true;
        close_file();
      }
    }
    drain();
    apply_attributes();
  }

 private:
  // The byte count gzread gave (0 at the end); throws with zlib's text on error.
  int read_into(char* into, unsigned size) {
    const int count = gzread(gz_, into, size);
    if (count < 0) {
      int code = Z_OK;
      const char* message = gzerror(gz_, &code);
      throw exc::error_t((message != nullptr && *message != '\0')
                             ? message
                             : "Unknown error while extracting file");
    }
    return count;
  }

  int read_block() { return read_into(block_.data(), block_size); }

  // Reads size bytes of entry data that the reader itself consumes.
  std::string read_data(std::int64_t size) {
    std::string data;
    while (static_cast<std::int64_t>(data.size()) < size) {
      if (read_block() != static_cast<int>(block_size)) {
        broken();
      }
      const std::size_t take =
          std::min<std::size_t>(block_size, static_cast<std::size_t>(size) - data.size());
      data.append(block_.data(), take);
    }
    return data;
  }

  void header() {
    if (!checksum_ok(block_)) {
      broken();
    }
    const auto mode = number_field(block_.data() + mode_at, mode_len);
    const auto header_mtime = number_field(block_.data() + mtime_at, mtime_len);
    const auto header_size = number_field(block_.data() + size_at, size_len);
    if (!mode || !header_mtime || !header_size) {
      broken();
    }
    const std::int64_t size = pax_.size.value_or(*header_size);
    const std::int64_t mtime = pax_.mtime.value_or(*header_mtime);
    const char type = block_[type_at];

    switch (type) {
      case 'L': {
        if (size >= static_cast<std::int64_t>(block_size)) {
          broken();
        }
        if (read_block() != static_cast<int>(block_size) || block_[block_size - 1] != '\0' ||
            static_cast<std::int64_t>(std::strlen(block_.data())) > size) {
          broken();
        }
        long_name_ = std::string(block_.data());
        return;
      }
      case 'x': {
        if (size > max_record_size) {
          broken();
        }
        pax_ = parse_pax(read_data(size));
        return;
      }
      case 'K':  // GNU long link name: links are not extracted
      case 'g':  // PAX global header
        skip(size);
        return;
      default:
        break;
    }

    const std::string name = entry_name();
    pax_ = {};
    if (type == '5') {
      folder(name, *mode, mtime);
      skip(size);
    } else if (type == '0' || type == '\0') {
      file(name, *mode, mtime, size);
    } else {
      // Links, devices and unknown kinds: nothing is written and their data, if
      // any, is passed over.
      if (type == '1' || type == '2') {
        detail::warn_link(name);
      }
      skip(size);
    }
  }

  // The entry's name: a pending GNU long name (which must agree with the header), a
  // PAX path, or the header's name behind its ustar prefix.
  std::string entry_name() {
    std::string name = text_field(block_.data() + name_at, name_len);
    if (long_name_) {
      std::string long_name = std::move(*long_name_);
      long_name_.reset();
      if (long_name.compare(0, long_name_compared, name, 0, long_name_compared) != 0) {
        throw exc::error_t("bad long name");
      }
      name = std::move(long_name);
    } else if (std::memcmp(block_.data() + magic_at, "ustar", 6) == 0) {
      const std::string prefix = text_field(block_.data() + prefix_at, prefix_len);
      if (!prefix.empty()) {
        name = prefix + "/" + name;
      }
    }
    if (pax_.path) {
      name = *pax_.path;
    }
    return name;
  }

  void folder(const std::string& name, std::int64_t mode, std::int64_t mtime) {
    const auto relative = detail::safe_relative(name);
    if (!relative) {
      detail::warn_skipped(name);
      return;
    }
    detail::create_folders(root_, *relative);
    remember({root_ / *relative, static_cast<unsigned>(mode), mtime});
  }

  void file(const std::string& name, std::int64_t mode, std::int64_t mtime, std::int64_t size) {
    skip(size);
    const auto relative = detail::safe_relative(name);
    if (!relative || relative->empty()) {
      detail::warn_skipped(name);
      return;
    }
    const fs::path path = root_ / *relative;
    fs::path failed;
    try {
      if (detail::try_create_folders(root_, relative->parent_path(), failed)) {
        out_ = std::make_unique<detail::output_file_t>(path);
      }
    } catch (const std::exception&) {
      out_.reset();
    }
    if (!out_) {
      log::write_format(log::warn, "Couldn't create {}", path.string());
      return;
    }
    log::write_format(log::debug, "Extracting {}", path.string());
    out_mode_ = static_cast<unsigned>(mode);
    out_mtime_ = mtime;
  }

  void skip(std::int64_t size) {
    remaining_ = size;
    expect_header_ = (size == 0);
  }

  void data(int count) {
    if (count != static_cast<int>(block_size)) {
      broken();
    }
    const std::int64_t n = std::min<std::int64_t>(remaining_, block_size);
    if (out_ && !out_->write(block_.data(), static_cast<std::size_t>(n))) {
      stop_when_full(out_->error());
      log::write_format(log::warn, "Error writing {} -- skipping", out_->path().string());
      out_.reset();
    }
    remaining_ -= n;
  }

  void close_file() {
    if (!out_) {
      return;
    }
    const fs::path path = out_->path();
    bool finished = false;
    try {
      out_->finish();
      finished = true;
    } catch (const std::exception&) {
      stop_when_full(out_->error());
      log::write_format(log::warn, "Error writing {} -- skipping", path.string());
    }
    out_.reset();
    if (finished) {
      remember({path, out_mode_, out_mtime_});
    }
  }

  // A full disk ends the extraction: every later entry would fail the same way.
  void stop_when_full(int error) {
    if (detail::out_of_room(error)) {
      throw exc::error_t(trenka::format("Error writing {}: {}", out_->path().string(), std::strerror(error)));
    }
  }

  void remember(attribute_t attribute) {
    try {
      attributes_.push_back(std::move(attribute));
    } catch (const std::bad_alloc&) {
      throw exc::error_t("Out of memory");
    }
  }

  // Reads what follows the end blocks so that a damaged gzip stream (its CRC sits at
  // the very end) is reported.
  void drain() {
    std::vector<char> rest(drain_piece);
    for (;;) {
      if (read_into(rest.data(), static_cast<unsigned>(rest.size())) == 0) {
        return;
      }
    }
  }

  // Newest first, so a folder's time is set after the entries inside it.
  void apply_attributes() {
    for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it) {
      std::error_code ec;
      const std::int64_t seconds = std::clamp(it->mtime, min_mtime, max_mtime);
      const auto when = std::chrono::file_clock::from_sys(
          std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
      fs::last_write_time(it->path, when, ec);
      detail::apply_mode(it->path, it->mode);
    }
  }

  gzFile gz_;
  fs::path root_;
  block_t block_{};
  bool expect_header_ = true;
  std::int64_t remaining_ = 0;
  std::optional<std::string> long_name_;
  pax_t pax_;
  std::unique_ptr<detail::output_file_t> out_;
  unsigned out_mode_ = 0;
  std::int64_t out_mtime_ = 0;
  std::vector<attribute_t> attributes_;
};

// Sums the sizes that the headers declare for files, without writing anything;
// the data is passed over. A damaged header ends the walk: extraction reports it.
class size_walker_t {
 public:
  explicit size_walker_t(gzFile gz) : gz_(gz) {}

  std::uint64_t run() {
    std::optional<std::int64_t> pax_size;
    for (;;) {
      if (gzread(gz_, block_.data(), block_size) != static_cast<int>(block_size) || block_[0] == '\0' ||
          !checksum_ok(block_)) {
        return total_;
      }
      const auto header_size = number_field(block_.data() + size_at, size_len);
      if (!header_size) {
        return total_;
      }
      const std::int64_t size = pax_size.value_or(*header_size);
      const char type = block_[type_at];
      if (type == 'x') {
        if (size > max_record_size) {
          return total_;
        }
        std::string data(static_cast<std::size_t>(size), '\0');
        if (!read_padded(data) ) {
          return total_;
        }
        try {
          pax_size = parse_pax(data).size;
        } catch (const std::exception&) {
          return total_;
        }
        continue;
      }
      if (type != 'L' && type != 'K' && type != 'g') {
        pax_size.reset();
      }
      if (type == '0' || type == '\0') {
        total_ = detail::add_size(total_, static_cast<std::uint64_t>(size));
      }
      if (!pass_over(size)) {
        return total_;
      }
    }
  }

 private:
  // The data blocks of an entry, read whole into `data` (its size given).
  bool read_padded(std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      if (gzread(gz_, block_.data(), block_size) != static_cast<int>(block_size)) {
        return false;
      }
      const std::size_t take = std::min(block_size, data.size() - done);
      std::memcpy(data.data() + done, block_.data(), take);
      done += take;
    }
    return true;
  }

  bool pass_over(std::int64_t size) {
    const std::int64_t blocks = size / static_cast<std::int64_t>(block_size) + (size % block_size != 0 ? 1 : 0);
    if (blocks > std::numeric_limits<z_off_t>::max() / static_cast<std::int64_t>(block_size)) {
      return false;
    }
    return gzseek(gz_, static_cast<z_off_t>(blocks * static_cast<std::int64_t>(block_size)), SEEK_CUR) >= 0;
  }

  gzFile gz_;
  block_t block_{};
  std::uint64_t total_ = 0;
};

}  // namespace

std::uint64_t declared_size_tgz(std::string_view archive) {
  const std::string archive_text(archive);
  gz_handle gz(gzopen(archive_text.c_str(), "rb"));
  if (!gz) {
    throw exc::error_t("Unknown error while extracting file");
  }
  return size_walker_t(gz.get()).run();
}

void extract_tgz(std::string_view archive, std::string_view folder) {
  const std::string archive_text(archive);
  gz_handle gz(gzopen(archive_text.c_str(), "rb"));
  if (!gz) {
    throw exc::error_t("Unknown error while extracting file");
  }
  tar_reader_t(gz.get(), fs::path(std::string(folder))).run();
  if (gzclose(gz.release()) != Z_OK) {
    throw exc::error_t("failed gzclose");
  }
}

}  // namespace trenka::zip
