#pragma once
// The tag table: text values of data turned into numbers per source and back. It
// lives in memory for the whole run and mirrors the TSV file named by the selected
// preset's "tags" value ("Source\tValue\tTag" header, then one line per entry).
// The file is the user's: it is read before the first text is numbered, its
// numbers are kept, and saving writes back every line read plus the pairs numbered
// since, the whole file replaced at once. Lines that are not UTF-8 (saved raw by
// an 8-bit tool) are read as Windows-1252.
//
// Several processes share the file. A text new to the table is numbered only
// under a lock between processes (the lock file "<file>.lock" beside the file
// the table is written to, so that a link to it and a relative name share
// it; see tag_wait.h), against the file as it stands then, and is in the
// file before the lock goes: a
// (source, text) keeps the number it was first saved with in every process, and
// no number of a source names two texts. A column load holds one column_t, so
// that its new texts take the lock and re-read the file once, not once each.
//
// No file named (no "tags" value) is an ordinary state: the table is then
// this process's own, and saving it is declined with one warning. A named
// file that cannot be read or written is logged once per reason.
//
// All operations are safe to call from any thread.
#include <string>
#include <string_view>

namespace trenka::tag {

// Re-reads the file when its name changed or the file did (its inode, size,
// modification or change time). Never throws: failures are logged and the
// table stays as it was.
void load();

// Writes the file back under the lock: the file as it stands (read again first
// when it changed) with the pairs numbered since it was read appended; a file
// that holds them all already is left as it is. Failures are logged and the
// file stays as it was; it throws only exc::interrupt_t, when a signal stops
// the wait for the lock.
void save();

// The tag of (source, value); empty when there is none. A copy, so it stays valid
// whatever happens to the table afterwards.
std::string get(std::string_view source, double value);

// While one lives, in any thread, new texts are numbered under one taking of the
// lock, held from the first new text until the last column_t of the process goes,
// when the file is written and the lock let go. Reads the file first when it
// changed (as load()).
class column_t {
 public:
  // A load of numbers only (`texts` false) changes nothing.
  explicit column_t(bool texts = true);
  ~column_t();
  column_t(const column_t&) = delete;
  column_t& operator=(const column_t&) = delete;

 private:
  bool texts_;
};

// The number of tag within source: the one it already has, or else the smallest
// whole number from 0 up that neither the file under the lock nor this process
// uses yet, which is then given to it. One text has one number and one number one
// text. Tabs and line breaks in source and tag become spaces, as they would break
// the file's lines. The first call of a process loads the file first. A new text
// outside a column_t is written to the file at once; inside one, when the last
// column_t goes. Throws exc::interrupt_t when a signal stops the wait for the
// lock; the text is then not numbered.
double fetch_or_create(std::string_view source, std::string_view tag);

}  // namespace trenka::tag
