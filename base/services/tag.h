#pragma once
// The tag table: text values of data turned into numbers per source and back. It
// lives in memory for the whole run and mirrors the TSV file named by the selected
// preset's "tags" value ("Source\tValue\tTag" header, then one line per entry).
// The file is the user's: it is read before the first text is numbered, its
// numbers are kept, and saving writes back every line read plus the pairs numbered
// since, the whole file replaced at once. All operations are safe to call from any
// thread.
#include <string>
#include <string_view>

namespace trenka::tag {

// Re-reads the file when its name or last-write time changed. Never throws:
// failures are logged and the table stays as it was.
void load();

// Writes the file back: the file as it stands (read again first when it changed)
// with the pairs numbered since it was read appended. Never throws: failures are
// logged and the file stays as it was.
void save();

// The tag of (source, value); empty when there is none. A copy, so it stays valid
// whatever happens to the table afterwards.
std::string get(std::string_view source, double value);

// The number of tag within source: the one it already has, or else the smallest
// whole number from 0 up that the source does not use yet, which is then given to
// it. One text has one number and one number one text. Tabs and line breaks in
// source and tag become spaces, as they would break the file's lines. The first
// call of a process loads the file first; readers call load() before numbering a
// column's texts so that a file changed since is read. The table is changed in
// memory only; save() writes it.
double fetch_or_create(std::string_view source, std::string_view tag);

}  // namespace trenka::tag
