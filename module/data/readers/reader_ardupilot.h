#pragma once
// DataFlash logs, binary (.bin) and text: the layouts come from the log's own
// FMT records; one group per message type that has a time column, one variable
// per further column (ATT.Roll is column Roll of message ATT, x its time column
// in seconds when the column is TimeUS or TimeMS).
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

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

 private:
  void add_message(entry_t& group, std::uint8_t type);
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
  };

  explicit ReaderArduPilotTXT(std::filesystem::path path);
  ~ReaderArduPilotTXT() override;

  void scan() override;
  void load(rto_t& request) override;

  std::map<std::string, format_t> formats;
  std::unordered_map<std::string, variable_t> variables;

 private:
  void add_message(entry_t& group, const std::string& name);
};

// Shared by both log readers.
namespace ardupilot {

// The characters whose columns can be variables.
inline constexpr const char* listed_formats = "bBhHiIfdnNZcCeEMqQ";
// Seconds per unit of a time column by its label: TimeUS 1e-6, TimeMS 0.001, else 1.
double time_scale(const std::string& label);
// The first label containing "Time", or the label count when none does.
std::uint64_t time_column(const std::vector<std::string>& labels);

}  // namespace ardupilot

}  // namespace morvit::rd
