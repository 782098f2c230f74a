#pragma once
// Size, modification and change times, device and inode of a file: a file
// keeping all of them is taken as unchanged since it was last read; another
// file moved into its place has another inode, and a file written again whose
// modification time was set back has another change time (which no one can
// set back; a move or a new link moves it too).
//
// The kernel stamps files from a coarse clock, one tick at a time: a write in
// the same tick as the one before it leaves the file's times as they were. So
// a stamp is only proof that nothing was written after some instant when its
// times are older than one tick before that instant (settled); a read that
// begins sooner than that after a write reads once more when the tick has
// passed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace morvit::rd {

struct file_stamp_t {
  std::uint64_t size = 0;
  std::filesystem::file_time_type time;
  std::filesystem::file_time_type changed;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const file_stamp_t&) const = default;
  auto operator<=>(const file_stamp_t&) const = default;
};

// The stamp without its change time: what a reader that holds its file open
// compares, so that a move or a new link of that file is no change of it.
inline file_stamp_t content_stamp(file_stamp_t stamp) {
  stamp.changed = {};
  return stamp;
}

// The stamp of the file at `path`; `ec` tells why there is none (a folder or
// another file that is no regular file has none either). One stat.
file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec);

// The stamp of the file a reader reads, taken with one stat: of the file at
// `path`, or of the file it holds open as `fd` (opened as `path`), whatever
// `path` names now. Throws trenka::exc::error_t "File '…' is not a regular
// file" or "Cannot read file '…': …" naming `path`.
file_stamp_t stamp_now(const std::filesystem::path& path);
file_stamp_t stamp_now(int fd, const std::filesystem::path& path);

// The clock tick of the file times; the instant now, on the clock of the file times.
std::chrono::nanoseconds stamp_tick();
std::filesystem::file_time_type stamp_clock_now();
// Whether every write after `began` moves the stamp: its times are not within
// a tick of it (older, or set further into the future).
bool settled(const file_stamp_t& stamp, std::filesystem::file_time_type began);
// Sleeps until a read that begins then finds `stamp` settled: at most two ticks.
void wait_settled(const file_stamp_t& stamp);

// The file at `path` opened for reading, for a reader that holds it, and its
// stamp; -1 when it cannot be opened or is no regular file (a pipe is never
// waited for).
int open_held(const std::filesystem::path& path, file_stamp_t& stamp);

}  // namespace morvit::rd
