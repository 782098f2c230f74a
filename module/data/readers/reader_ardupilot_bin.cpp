/*
 * Reads DataFlash binary logs, whose message layouts come from FMT records stored in the log
 * itself. A Walker steps through messages in a ByteSource, using a table of whole-message lengths
 * by type and skipping bytes that cannot start a message of known length. scan walks the file to
 * collect FMT records, the FMTU records that mark instance columns, and the instance values seen;
 * it walks again with the final layouts when bytes were skipped or an instance column was learnt
 * after its messages had passed. It then fills root and variables with one group per message type
 * and instance. load walks the whole file again for each request, decoding the time column to
 * seconds and the value column by its format character.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "base/services/exact_seconds.h"
#include "base/services/format.h"
#include "base/services/tag.h"
#include "module/data/readers/byte_source.h"
#include "module/data/readers/reader_ardupilot.h"
#include "module/data/readers/text_tags.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

// Each message begins with these two sync bytes and then its type byte, which together make the
// 3-byte header.
constexpr std::uint8_t sync1 = 0xA3;
constexpr std::uint8_t sync2 = 0x95;
constexpr std::uint64_t header_size = 3;
// Offsets in a stored FMT record (header included).
constexpr std::size_t at_type = 3;
constexpr std::size_t at_length = 4;
constexpr std::size_t at_name = 5;
constexpr std::size_t name_width = 4;
constexpr std::size_t at_format = 9;
constexpr std::size_t format_width = 16;
constexpr std::size_t at_labels = 25;
constexpr std::size_t labels_width = 64;
// Bytes looked at per step while searching for the next message start.
constexpr std::uint64_t resync_window = 4096;

using lengths_t = std::array<std::uint64_t, 256>;  // whole message length by type, 0 unknown

// type is the header's third byte; bytes points at the first sync byte as given by the source's
// peek.
struct message_t {
  std::uint8_t type = 0;
  const std::uint8_t* bytes = nullptr;  // the whole message, header included
};

// Walks the messages of a log. A position that does not hold A3 95 and a type
// of known length, or whose message runs past the end of the file, is skipped
// up to the next A3 byte and counted, so one bad byte costs one message.
class Walker {
 public:
  // Lengths are held by reference, so in scan a length written for a new FMT record applies to the
  // very next message the walker reads.
  Walker(ByteSource& src, const lengths_t& lengths) : src_(src), lengths_(lengths) {}

  bool next(message_t& m) {
    for (;;) {
      const std::uint8_t* p = nullptr;
      std::uint64_t n = src_.peek(header_size, p);
      // Fewer than three bytes cannot hold a header: they are counted as skipped and the walk
      // ends.
      if (n < header_size) {
        skipped_ += n;
        src_.skip(n);
        return false;
      }
      // A type with length 0 (no FMT seen yet, or a length below the header) is handled like a bad
      // sync.
      const std::uint64_t length = (p[0] == sync1 && p[1] == sync2) ? lengths_[p[2]] : 0;
      // The whole message must be available; a message cut short by the end of the file falls
      // through to the resync below.
      if (length != 0 && src_.peek(length, p) == length) {
        m.type = p[2];
        m.bytes = p;
        src_.skip(length);
        return true;
      }
      n = src_.peek(resync_window, p);
      // The search starts one byte in, so each step moves forward by at least one byte. For
      // example, when the next A3 lies at offset 5, five bytes are skipped; when the window holds
      // none, the whole window is skipped.
      const void* hit = std::memchr(p + 1, sync1, n - 1);
      const std::uint64_t step =
          hit != nullptr ? static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - p) : n;
      skipped_ += step;
      src_.skip(step);
    }
  }

  std::uint64_t skipped() const { return skipped_; }

 private:
  ByteSource& src_;
  const lengths_t& lengths_;
  std::uint64_t skipped_ = 0;
};

// The text of a fixed-width field: up to its first NUL, at most width bytes.
std::string_view field_text(const std::uint8_t* p, std::size_t width) {
  const char* s = reinterpret_cast<const char*>(p);
  // The search is bounded by the width, so a field without a NUL is taken whole, e.g. a full
  // 4-byte name.
  const void* nul = std::memchr(s, '\0', width);
  return std::string_view(s, nul != nullptr ? static_cast<const char*>(nul) - s : width);
}

std::string_view format_of(const ReaderArduPilotBIN::format_t& f) {
  return field_text(f.data() + at_format, format_width);
}

std::string name_of(const ReaderArduPilotBIN::format_t& f) {
  return std::string(field_text(f.data() + at_name, name_width));
}

// Labels end at a NUL, CR or LF; the 64th character always counts as a NUL.
std::vector<std::string> labels_of(const ReaderArduPilotBIN::format_t& f) {
  // Only 63 bytes are viewed, which makes the 64th byte act as a terminator.
  std::string_view text(reinterpret_cast<const char*>(f.data() + at_labels), labels_width - 1);
  // The explicit length 3 keeps the NUL in the set of stops; min turns npos into the whole text.
  text = text.substr(0, std::min(text.size(), text.find_first_of(std::string_view("\0\r\n", 3))));
  std::vector<std::string> labels;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Empty text gives one empty label, and "a,,b" gives three labels with an empty middle one.
    labels.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return labels;
}

std::uint64_t offset_of(std::string_view format, std::uint64_t column) {
  std::uint64_t offset = 0;
  // A column's offset is the sum of the widths before it; for format "QffB", column 3 is at 8+4+4
  // = 16. Asking for format.size() gives the payload bytes all columns need.
  for (std::uint64_t k = 0; k < column && k < format.size(); ++k) offset += ReaderArduPilotBIN::field_size(format[k]);
  return offset;
}

bool listed(char c) { return c != '\0' && std::strchr(ardupilot::listed_formats, c) != nullptr; }

bool is_instance_format(char c) { return c != '\0' && std::strchr(ardupilot::instance_formats, c) != nullptr; }

bool is_text_format(char c) { return c == 'n' || c == 'N' || c == 'Z'; }

// The index of a label, or npos.
std::size_t label_index(const std::vector<std::string>& labels, std::string_view label) {
  const auto it = std::find(labels.begin(), labels.end(), label);
  return it == labels.end() ? std::string_view::npos : static_cast<std::size_t>(it - labels.begin());
}

// A whole-number column (an instance or a message type) at p.
std::int64_t whole_number(char c, const std::uint8_t* p) {
  // Only whole-number formats reach here, never the text branch, so an empty request is all
  // decode_field needs.
  static const rto_t no_request{};
  return static_cast<std::int64_t>(ReaderArduPilotBIN::decode_field(no_request, c, p));
}

// Where a FMTU message holds the type it describes and that type's UnitIds.
struct fmtu_layout_t {
  bool known = false;
  std::uint8_t type = 0;
  char type_format = '\0';
  std::uint64_t type_offset = 0;
  std::uint64_t units_offset = 0;
  std::uint64_t units_width = 0;
};

constexpr std::string_view fmtu_name = "FMTU";

// known stays false unless FmtType has a whole-number format, UnitIds has a text format, and the
// declared length holds every column.
fmtu_layout_t fmtu_layout(std::uint8_t type, const ReaderArduPilotBIN::format_t& f) {
  const std::vector<std::string> labels = labels_of(f);
  const std::string_view format = format_of(f);
  const std::size_t at_type_id = label_index(labels, "FmtType");
  const std::size_t at_units = label_index(labels, "UnitIds");
  fmtu_layout_t layout;
  if (at_type_id >= format.size() || at_units >= format.size()) return layout;
  if (!is_instance_format(format[at_type_id]) || !is_text_format(format[at_units])) return layout;
  // The length is compared with header_size first, so the subtraction after it cannot wrap.
  if (f[at_length] < header_size || offset_of(format, format.size()) > f[at_length] - header_size) return layout;
  layout = {true, type, format[at_type_id], offset_of(format, at_type_id), offset_of(format, at_units),
            ReaderArduPilotBIN::field_size(format[at_units])};
  return layout;
}

// Types declaring less than a header keep length 0, so the Walker resyncs over them. FMT's own
// length is fixed at 89 whatever its records say.
lengths_t lengths_from(const std::map<std::uint8_t, ReaderArduPilotBIN::format_t>& formats) {
  lengths_t lengths{};
  for (const auto& [type, f] : formats) {
    if (f[at_length] >= header_size) lengths[type] = f[at_length];
  }
  lengths[ReaderArduPilotBIN::fmt_type] = ReaderArduPilotBIN::fmt_size;
  return lengths;
}

// An IEEE 754 half-precision value: 1 sign bit, 5 exponent bits, 10 fraction bits.
double half_float(std::uint16_t bits) {
  constexpr int fraction_bits = 10;
  constexpr std::uint16_t fraction_mask = 0x3FF;
  constexpr std::uint16_t exponent_mask = 0x1F;
  constexpr int exponent_bias = 15;
  const int exponent = (bits >> fraction_bits) & exponent_mask;
  const std::uint16_t fraction = bits & fraction_mask;
  double value = 0.0;
  if (exponent == 0) {
    // Subnormal case: fraction times 2^-24, so bits 0x0001 give about 5.96e-8.
    value = std::ldexp(fraction, 1 - exponent_bias - fraction_bits);
  } else if (exponent == exponent_mask) {
    // An all-ones exponent means infinity when the fraction is 0, and NaN otherwise.
    value = fraction != 0 ? std::nan("") : HUGE_VAL;
  } else {
    // Normal case with the implicit leading 1: 0x3C00 has exponent 15 and fraction 0, giving 1024
    // × 2^-10 = 1.0.
    value = std::ldexp(fraction | (1u << fraction_bits), exponent - exponent_bias - fraction_bits);
  }
  // The sign is applied last, so 0x8000 gives -0.0.
  return (bits & 0x8000) != 0 ? -value : value;
}

// A time field in seconds. A whole count of the column's unit is divided once
// by the exact units per second (the 0.01 formats hold hundredths of a unit);
// a count times 1e-6 would round twice and put a stamp one ulp off.
double seconds_of(const rto_t& request, char c, const std::uint8_t* p, std::int64_t per) {
  using trenka::num::count_seconds;
  constexpr std::int64_t hundredths = 100;
  // A per of 1 means the column already holds seconds, so it is decoded as a value, with
  // hundredths scaling where the format has it.
  if (per == 1) return ReaderArduPilotBIN::decode_field(request, c, p);
  switch (c) {
    case 'b':
      return count_seconds(std::int64_t{little_endian<std::int8_t>(p)}, per);
    case 'B':
    case 'M':
      return count_seconds(std::int64_t{little_endian<std::uint8_t>(p)}, per);
    case 'h':
      return count_seconds(std::int64_t{little_endian<std::int16_t>(p)}, per);
    case 'H':
      return count_seconds(std::int64_t{little_endian<std::uint16_t>(p)}, per);
    case 'i':
    case 'L':
      return count_seconds(std::int64_t{little_endian<std::int32_t>(p)}, per);
    case 'I':
      return count_seconds(std::int64_t{little_endian<std::uint32_t>(p)}, per);
    case 'q':
      return count_seconds(little_endian<std::int64_t>(p), per);
    case 'Q':
      return count_seconds(little_endian<std::uint64_t>(p), static_cast<std::uint64_t>(per));
    case 'c':
      // Hundredths of the unit: a TimeMS column of format 'c' holding 12345 gives 12345 / 100000 =
      // 0.12345 s.
      return count_seconds(std::int64_t{little_endian<std::int16_t>(p)}, per * hundredths);
    case 'C':
      return count_seconds(std::int64_t{little_endian<std::uint16_t>(p)}, per * hundredths);
    case 'e':
      return count_seconds(std::int64_t{little_endian<std::int32_t>(p)}, per * hundredths);
    case 'E':
      return count_seconds(std::int64_t{little_endian<std::uint32_t>(p)}, per * hundredths);
    default:
      // Floating formats and the rest are divided once as doubles.
      return ReaderArduPilotBIN::decode_field(request, c, p) / static_cast<double>(per);
  }
}

}  // namespace

ReaderArduPilotBIN::ReaderArduPilotBIN(std::filesystem::path p) : Reader(std::move(p)) {}

ReaderArduPilotBIN::~ReaderArduPilotBIN() {
  variables.clear();
  formats.clear();
}

// These widths set every column offset. A character outside the table adds no bytes, and scan
// leaves out a message whose time column has such a character.
std::uint64_t ReaderArduPilotBIN::field_size(char c) {
  switch (c) {
    case 'b':
    case 'B':
    case 'M':
      return 1;
    case 'h':
    case 'H':
    case 'c':
    case 'C':
    case 'g':
      return 2;
    case 'i':
    case 'I':
    case 'e':
    case 'E':
    case 'L':
    case 'f':
    case 'n':
      return 4;
    case 'd':
    case 'q':
    case 'Q':
      return 8;
    case 'N':
      return 16;
    case 'Z':
    case 'a':
      return 64;
    default:
      return 0;
  }
}

// Formats c, C, e and E are scaled by 0.01. Text formats n, N and Z are numbered through the tag
// table, keyed by the request's main name. Any other character gives 0.0.
double ReaderArduPilotBIN::decode_field(const rto_t& request, char c, const std::uint8_t* p) {
  constexpr double centi = 0.01;
  switch (c) {
    case 'b':
      return little_endian<std::int8_t>(p);
    case 'B':
    case 'M':
      return little_endian<std::uint8_t>(p);
    case 'h':
      return little_endian<std::int16_t>(p);
    case 'H':
      return little_endian<std::uint16_t>(p);
    case 'c':
      return little_endian<std::int16_t>(p) * centi;
    case 'C':
      return little_endian<std::uint16_t>(p) * centi;
    case 'i':
    case 'L':
      return little_endian<std::int32_t>(p);
    case 'I':
      return little_endian<std::uint32_t>(p);
    case 'e':
      return little_endian<std::int32_t>(p) * centi;
    case 'E':
      return little_endian<std::uint32_t>(p) * centi;
    case 'f':
      return little_endian<float>(p);
    case 'g':
      return half_float(little_endian<std::uint16_t>(p));
    case 'd':
      return little_endian<double>(p);
    case 'q':
      return static_cast<double>(little_endian<std::int64_t>(p));
    case 'Q':
      return static_cast<double>(little_endian<std::uint64_t>(p));
    case 'n':
    case 'N':
    case 'Z':
      // The text stops at its first NUL within the field width.
      return tag_number(request.main_name, field_text(p, field_size(c)));
    default:
      return 0.0;
  }
}

// One pass over the whole log collects every FMT record, wherever it lies: logs
// write them as message types first appear. The same pass reads the FMTU
// records and the instance values of the messages they mark. Bytes that hold no
// message are counted against the final layouts and reported once.
void ReaderArduPilotBIN::scan() {
  trace_scope trace("ReaderArduPilotBIN::scan");
  watch_.scanned(path);
  lengths_t lengths{};
  // At the start only FMT's length is known; other types gain theirs as their FMT records pass,
  // which the walker sees through its reference.
  lengths[fmt_type] = fmt_size;
  std::uint64_t skipped = 0;
  // Instance column by type, kept current as FMT and FMTU records arrive.
  std::array<std::pair<char, std::uint64_t>, 256> fields{};
  std::map<std::uint8_t, std::set<std::int64_t>> instances;
  // Types with messages met before their instance column was known.
  std::array<bool, 256> unmarked{};
  bool marked_late = false;
  // Records a message's instance value when its type's instance column is known; otherwise it
  // marks the type so that a later FMTU can call for a second pass.
  const auto collect = [&](const message_t& m) {
    const auto [c, offset] = fields[m.type];
    if (c == '\0') {
      unmarked[m.type] = true;
      return;
    }
    instances[m.type].insert(whole_number(c, m.bytes + header_size + offset));
  };
  {
    ByteSource src(path);
    Walker walker(src, lengths);
    fmtu_layout_t fmtu;
    message_t m;
    while (walker.next(m)) {
      if (m.type == fmt_type) {
        format_t f;
        // The record is stored header included, so the at_ offsets index it directly.
        std::memcpy(f.data(), m.bytes, fmt_size);
        const std::uint8_t type = f[at_type];
        formats[type] = f;
        // A FMT record describing FMT itself is stored but never changes FMT's fixed length.
        if (type == fmt_type) continue;
        lengths[type] = f[at_length] >= header_size ? f[at_length] : 0;
        // Recomputed here because the FMTU naming this type's instance column may have come first.
        fields[type] = instance_field(type);
        // The FMTU layout is known only after its own FMT record; FMTU messages met earlier go
        // through collect like any message.
        if (name_of(f) == fmtu_name) fmtu = fmtu_layout(type, f);
        continue;
      }
      if (fmtu.known && m.type == fmtu.type) {
        const std::uint8_t* payload = m.bytes + header_size;
        const std::int64_t described = whole_number(fmtu.type_format, payload + fmtu.type_offset);
        const std::size_t column =
            ardupilot::instance_column(field_text(payload + fmtu.units_offset, fmtu.units_width));
        constexpr std::int64_t last_type = 255;
        // Skipped when the described value is outside the byte range, names FMT itself, or has no
        // '#' in its UnitIds.
        if (described < 0 || described > last_type || described == fmt_type || column == std::string_view::npos) {
          continue;
        }
        const auto type = static_cast<std::uint8_t>(described);
        instance_columns[type] = column;
        fields[type] = instance_field(type);
        // A second pass is needed only when messages of this type went by before their instance
        // column was readable.
        if (unmarked[type] && fields[type].first != '\0') marked_late = true;
        continue;
      }
      collect(m);
    }
    skipped = walker.skipped();
  }
  // The second pass uses the lengths of all formats from the start, so bytes of types whose FMT
  // came late are read as messages. Instances are collected afresh now that every instance column
  // is known.
  if (skipped != 0 || marked_late) {
    const lengths_t final_lengths = lengths_from(formats);
    instances.clear();
    ByteSource src(path);
    Walker walker(src, final_lengths);
    message_t m;
    while (walker.next(m)) {
      if (m.type != fmt_type) collect(m);
    }
    // The count from the final layouts replaces the first pass's count.
    skipped = walker.skipped();
  }
  if (skipped != 0) {
    notice("Skipped {:d} bytes that hold no readable message in file '{:s}'", skipped, path.string());
  }

  for (const auto& [type, f] : formats) {
    if (type == fmt_type) continue;
    const std::string name = name_of(f);
    const std::vector<std::string> labels = labels_of(f);
    const std::string_view format = format_of(f);
    const std::uint64_t t = ardupilot::time_column(labels);
    // Message types with no time label, or whose time column has a width of 0, get no group.
    if (t >= labels.size() || t >= format.size() || field_size(format[t]) == 0) continue;
    const std::uint64_t needed = offset_of(format, format.size());
    // The declared length must hold every column, or the byte offsets used by load would run past
    // the message.
    if (f[at_length] < header_size || needed > f[at_length] - header_size) {
      notice("Message '{:s}' of file '{:s}' is skipped: its columns need {:d} bytes but its records hold {:d}", name,
             path.string(), needed, f[at_length] < header_size ? 0 : f[at_length] - header_size);
      continue;
    }
    std::set<std::int64_t> found = std::move(instances[type]);
    // A type with no instance column, or with no instance values found, gets a single group under
    // its own name.
    if (found.empty()) found.insert(0);
    for (const std::int64_t instance : found) {
      const std::string group = ardupilot::instance_name(name, instance);
      root.children.push_back(entry_t{group, group, {}});
      // The group's own name maps to time and value column 0, which load rejects as equal columns,
      // so loading a group fills nothing.
      variables[group] = variable_t{type, 0, 0, 0, 0};
      add_message(root.children.back(), type, instance);
    }
  }
}

std::pair<char, std::uint64_t> ReaderArduPilotBIN::instance_field(std::uint8_t type) const {
  const auto column = instance_columns.find(type);
  const auto f = formats.find(type);
  if (column == instance_columns.end() || f == formats.end()) return {'\0', 0};
  const std::vector<std::string> labels = labels_of(f->second);
  const std::string_view format = format_of(f->second);
  const std::uint64_t k = column->second;
  const std::uint8_t length = f->second[at_length];
  // A column past the labels or the format, or one that is the time column, cannot serve as an
  // instance.
  if (k >= labels.size() || k >= format.size() || k == ardupilot::time_column(labels)) return {'\0', 0};
  // The instance column's format must be a whole-number format, and the column must lie wholly
  // within the declared payload.
  if (!is_instance_format(format[k]) || length < header_size || offset_of(format, k + 1) > length - header_size) {
    return {'\0', 0};
  }
  return {format[k], offset_of(format, k)};
}

void ReaderArduPilotBIN::add_message(entry_t& group, std::uint8_t type, std::int64_t instance) {
  const format_t& f = formats.at(type);
  const std::vector<std::string> labels = labels_of(f);
  const std::string_view format = format_of(f);
  const std::uint64_t t = ardupilot::time_column(labels);
  const auto [instance_format, instance_offset] = instance_field(type);
  // Only columns with both a label and a format character are walked; the time column and unlisted
  // formats are skipped.
  for (std::uint64_t i = 0; i < labels.size() && i < format.size(); ++i) {
    if (i == t || !listed(format[i])) continue;
    std::string full = join(group.full_name, labels[i]);
    // Byte offsets are worked out once here, so load reads each field straight from the payload.
    variables[full] =
        variable_t{type, t, i, offset_of(format, t), offset_of(format, i), instance_format, instance_offset, instance};
    group.children.push_back(entry_t{labels[i], std::move(full), {}});
  }
}

void ReaderArduPilotBIN::load(rto_t& request) {
  const auto v = variables.find(std::string(request.full_name));
  if (v == variables.end()) return;
  // When watch_ hands back another reader for this request, the load is passed on to it.
  if (const auto again = watch_.reader_for(request, path, same_reader(&ReaderArduPilotBIN::watch_, path))) {
    return again->load(request);
  }
  const variable_t var = v->second;
  const auto f = formats.find(var.type);
  if (f == formats.end() || var.time_column == var.value_column) return;
  const std::vector<std::string> labels = labels_of(f->second);
  const std::string_view format = format_of(f->second);
  const std::int64_t per = ardupilot::units_per_second(labels[var.time_column]);
  const char tf = format[var.time_column];
  const char vf = format[var.value_column];

  // Text columns take the numbers of the user's tag table, and new texts are
  // added to it, as in every reader of texts.
  const bool texts = is_text_format(tf) || is_text_format(vf);
  const trenka::tag::column_t numbering(texts);
  // Lengths are rebuilt from every stored format, so load walks with the same final layouts as
  // scan's second pass.
  const lengths_t lengths = lengths_from(formats);
  ByteSource src(path);
  Walker walker(src, lengths);
  std::vector<double> xs;
  std::vector<double> ys;
  message_t m;
  const std::uint8_t* payload = nullptr;
  while (walker.next(m)) {
    if (m.type != var.type) continue;
    payload = m.bytes + header_size;
    // Instanced variables keep only messages whose instance column equals their own instance.
    if (var.instance_format != '\0' &&
        whole_number(var.instance_format, payload + var.instance_offset) != var.instance) {
      continue;
    }
    // For example, a TimeUS column of format 'Q' holding 1500000 becomes 1.5 s.
    xs.push_back(seconds_of(request, tf, payload + var.time_offset, per));
    ys.push_back(decode_field(request, vf, payload + var.value_offset));
  }
  // x and y are pushed in pairs and assigned once after the walk, so both always get the same
  // count.
  request.x.assign(xs.size(), xs.data());
  request.y.assign(ys.size(), ys.data());
  // The tag table is saved only when a text column may have added entries to it.
  if (texts) trenka::tag::save();
}

namespace ardupilot {

std::int64_t units_per_second(const std::string& label) {
  constexpr std::int64_t micro = 1'000'000;
  constexpr std::int64_t milli = 1'000;
  // Only the exact labels count, so "TimeUs" gives 1.
  if (label == "TimeUS") return micro;
  if (label == "TimeMS") return milli;
  return 1;
}

std::uint64_t time_column(const std::vector<std::string>& labels) {
  for (std::uint64_t k = 0; k < labels.size(); ++k) {
    // Substring match: labels TimeUS, I, Roll give column 0.
    if (labels[k].find("Time") != std::string::npos) return k;
  }
  return labels.size();
}

std::string instance_name(const std::string& message, std::int64_t instance) {
  // IMU with instance 1 gives IMU[1], and a negative instance -1 gives IMU[-1].
  return instance == 0 ? message : trenka::format("{:s}[{:d}]", message, instance);
}

// UnitIds holds one character per column, so the index of its first '#' is the column index.
std::size_t instance_column(std::string_view unit_ids) { return unit_ids.find(instance_mark); }

}  // namespace ardupilot

}  // namespace morvit::rd
