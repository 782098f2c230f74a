#pragma once
// DataFlash logs, binary (.bin) and text: the layouts come from the log's own
// FMT records; one group per message type that has a time column, one variable
// per further column (ATT.Roll is column Roll of message ATT, x its time column
// in seconds when the column is TimeUS or TimeMS).
//
// A message whose FMTU record marks a column with '#' (the sensor instance of
// IMU, BARO, GPS, ...) gets one group per instance found in the log: instance 0
// keeps the message name (IMU.AccX), instance k is IMU[k] (IMU[1].AccX).
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "module/data/readers/file_watch.h"
#include "module/data/readers/reader.h"

namespace morvit::rd {

class ReaderArduPilotBIN : public Reader {
 public:
  static constexpr std::uint8_t fmt_type = 0x80;
  static constexpr std::size_t fmt_size = 89;  // a FMT message, header included

  // A FMT record as stored: header (3), Type, Length, Name (4), Format (16),
  // Labels (64). The texts are NUL-padded and need not end with a NUL.
  using format_t = std::array<std::uint8_t, fmt_size>;

  struct variable_t {
    std::uint8_t type = 0;
    std::uint64_t time_column = 0;
    std::uint64_t value_column = 0;
    std::uint64_t time_offset = 0;   // byte offset of the time column in the payload
    std::uint64_t value_offset = 0;  // byte offset of the value column in the payload
    // Instanced messages: only those whose instance column holds `instance`.
    char instance_format = '\0';  // '\0' when the message has no instance column
    std::uint64_t instance_offset = 0;
    std::int64_t instance = 0;
  };

  explicit ReaderArduPilotBIN(std::filesystem::path path);
  ~ReaderArduPilotBIN() override;

  void scan() override;
  void load(rto_t& request) override;

  // Bytes of a column of format character c (0 for characters not in the table).
  static std::uint64_t field_size(char c);
  // A column's value from its bytes; text columns become tag numbers of
  // (request main name, text).
  static double decode_field(const rto_t& request, char c, const std::uint8_t* bytes);

  std::map<std::uint8_t, format_t> formats;
  std::unordered_map<std::string, variable_t> variables;
  // Column marked '#' by the FMTU records, by message type.
  std::map<std::uint8_t, std::uint64_t> instance_columns;

 private:
  // The instance column's format character and byte offset; '\0' when the
  // type has none that can be read as an instance.
  std::pair<char, std::uint64_t> instance_field(std::uint8_t type) const;
  void add_message(entry_t& group, std::uint8_t type, std::int64_t instance);

  file_watch_t watch_;
};

class ReaderArduPilotTXT : public Reader {
 public:
  struct format_t {
    std::string format;               // the format characters (with the trailing comma)
    std::vector<std::string> labels;  // the column labels
  };

  struct variable_t {
    std::string message;
    std::uint64_t time_column = 0;
    std::uint64_t value_column = 0;
    // Instanced messages: only lines whose instance column holds `instance`.
    bool instanced = false;
    std::uint64_t instance_column = 0;
    std::int64_t instance = 0;
  };

  explicit ReaderArduPilotTXT(std::filesystem::path path);
  ~ReaderArduPilotTXT() override;

  void scan() override;
  void load(rto_t& request) override;

  std::map<std::string, format_t> formats;
  std::unordered_map<std::string, variable_t> variables;
  // Column marked '#' by the FMTU lines, by message name.
  std::map<std::string, std::uint64_t> instance_columns;

 private:
  // Whether the message has an instance column that can be read.
  bool instanced(const std::string& name) const;
  void add_message(entry_t& group, const std::string& name, std::int64_t instance);

  file_watch_t watch_;
};

// Shared by both log readers.
namespace ardupilot {

// The characters whose columns can be variables.
inline constexpr const char* listed_formats = "bBhHiIfdnNZcCeEMqQg";
// The characters an instance column may have: whole numbers of up to 32 bits.
inline constexpr const char* instance_formats = "bBMhHiI";
// The mark of an instance column in a FMTU record's UnitIds.
inline constexpr char instance_mark = '#';
// The group of one instance: the message name for instance 0, else name[k].
std::string instance_name(const std::string& message, std::int64_t instance);
// The instance column of a UnitIds text: the index of its '#', or npos.
std::size_t instance_column(std::string_view unit_ids);
// Units per second of a time column by its label: TimeUS 10^6, TimeMS 10^3,
// else 1 (the column holds seconds).
std::int64_t units_per_second(const std::string& label);
// The first label containing "Time", or the label count when none does.
std::uint64_t time_column(const std::vector<std::string>& labels);

}  // namespace ardupilot

}  // namespace morvit::rd
