#pragma once
// Cells of the text tables read by the delimited and clipboard readers: the
// first column is time, every other column one variable whose cells are
// numbers, hexadecimal integers or texts (numbered through the tag table).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/utc.h"
#include "module/data/readers/column_notices.h"

namespace morvit::rd {

enum cell_kind_t : std::uint8_t {
  cell_number = 0,
  cell_hexadecimal = 1,
  cell_text = 2,
};

// The kind a column takes from a cell, blanks before it passed over: "0x…"/"0X…"
// hexadecimal, a leading letter (A–Z, a–z, or any byte of 0x80 and above) text,
// anything else a number. A minus sign U+2212 before a digit or '.' is no
// letter: such a cell makes a number column (the cell itself reads as nan).
cell_kind_t kind_of(std::string_view cell);

// The kind of a time column, from its first cell: a clock without a fraction
// (hh:mm:ss, mm:ss, [D]DD:hh:mm:ss) reads as its twin with one, whose seconds
// take the fraction a later cell has (a logger starting on a whole second).
trenka::utc::type_t time_kind(std::string_view first);

// A cell that says nothing about its column's kind (blanks around it passed
// over): empty, a missing-value spelling (NA, N/A, NaN, None, null) or an
// infinity without '-' (inf, infinity, with or without '+'), in any letter case.
// The kind is taken from the first cell that is not one of these, so a column
// starting with gaps still reads as numbers.
bool says_nothing(std::string_view cell);

// The cell without the blanks (spaces, tabs) around it.
std::string_view without_blanks(std::string_view cell);

// A cell of a number or hexadecimal column that gives a number: a unit row
// holds none.
bool reads_as_number(std::string_view cell);

// The longest leading decimal number (general format, or inf/infinity/nan in any
// letter case; no leading '+' but for an infinity), after any blanks (spaces, tabs). NaN and *ok false
// when there is none; *whole false when text other than blanks follows the number.
double to_number(std::string_view cell, bool* ok = nullptr, bool* whole = nullptr);

// The same for a cell inside a longer text whose bytes from `floor` up to the
// cell's end may all be read: the common decimal forms are then read eight
// digits at a time.
double to_number_within(std::string_view cell, const char* floor, bool* ok = nullptr, bool* whole = nullptr);

// The common decimal form read at full speed: an optional '-', digits, an
// optional '.' and fraction digits, nothing else; at most 19 fraction digits,
// at most 19 digits in all unless the integer part is zero, and below 2^63 as
// an integer of all its digits. The value is the correctly rounded one, as
// the general reader gives it. False, with value untouched, for other texts,
// for the few values too near halfway between two doubles to tell, and where
// the wide floating point it needs is missing; the bytes from `floor` up to
// the cell's end may be read.
bool long_decimal(std::string_view cell, const char* floor, double& value);

// The common short form of a number read exactly without the general reader:
// an optional '-' (or '+' when `plus` allows it), digits, an optional '.' and
// fraction digits, nothing else, at most 19 digits, at most 2^53 as an integer
// of all its digits and at most 22 fraction digits. False, with value
// untouched, otherwise.
bool plain_decimal(std::string_view cell, bool plus, double& value);

// Texts longer than this seldom pass plain_decimal (most of their digit runs
// pass 2^53); trying costs more than it saves.
inline constexpr std::size_t plain_decimal_longest = 16;

// The time of a time column's cell without blanks around it, read as
// time_type says. A cell read as a number keeps the number when text follows
// it (a decimal comma, a date), noted in `trailing` at `line`.
double general_time(std::string_view time, trenka::utc::type_t time_type, std::uint64_t line, odd_cells_t& trailing);

// The same for a cell as it stands (blanks around a time are no part of it);
// plain numbers, the usual time column, skip the general time reader.
inline double time_of(std::string_view time, trenka::utc::type_t time_type, std::uint64_t line, odd_cells_t& trailing) {
  time = without_blanks(time);
  double t = 0;
  if (time_type == trenka::utc::unknown && time.size() <= plain_decimal_longest && plain_decimal(time, true, t)) {
    return t;
  }
  return general_time(time, time_type, line, trailing);
}

// A signed 64-bit integer in base 16 (leading white space, a sign and 0x/0X
// accepted; stops at the first non-digit; no digits give 0; clamped to the range).
double to_hexadecimal(std::string_view cell);

// Lines whose cells may be quoted: a cell whose first character is a double
// quote runs to its closing quote; delimiters and line ends inside it are text,
// a doubled quote inside is one quote, and the quotes are removed (text after
// the closing quote stays, after the quoted text). Functions that take a
// scratch text return views into the line or into that scratch.

// The end of the cell starting at `from`: the index of the delimiter after
// it, or the line's size.
std::size_t cell_end(std::string_view line, std::size_t from, char delimiter);

// The text of a cell as cut by cell_end, quotes removed.
std::string_view unquoted(std::string_view cell, std::string& scratch);

// The cell at a column (0 = the first) of a line; false when the line has no
// such cell.
bool cell_at(std::string_view line, char delimiter, std::uint64_t column, std::string_view& cell, std::string& scratch);

// The first cell and the cell at a column (> 0) of a line without quotes, found
// in one walk; false when the line has no cell at that column.
bool time_and_cell(std::string_view line, char delimiter, std::uint64_t column, std::string_view& time,
                   std::string_view& cell);

// The same from the line's first delimiters (up to column + 1 of them, as
// scan_line finds them): cell c runs from after delimiter c - 1 (or the start)
// to delimiter c (or the end).
bool time_and_cell_at(std::string_view line, std::span<const std::size_t> ends, std::uint64_t column,
                      std::string_view& time, std::string_view& cell);

// The same for a line that holds quotes.
bool quoted_time_and_cell(std::string_view line, char delimiter, std::uint64_t column, std::string_view& time,
                          std::string_view& cell, std::string& time_scratch, std::string& cell_scratch);

// The first cell of a line.
std::string_view first_cell(std::string_view line, char delimiter, std::string& scratch);

// Every cell of a line, in order.
std::vector<std::string> cells_of(std::string_view line, char delimiter);

// Delimiters that cut the line into cells (those inside quoted cells are text).
std::uint64_t count_delimiters(std::string_view line, char delimiter);

}  // namespace morvit::rd
