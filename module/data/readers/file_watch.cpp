#include "module/data/readers/file_watch.h"

#include <Python.h>

#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "module/data/report.h"

namespace morvit::rd {

using std::filesystem::file_time_type;

namespace {

void add_names(const entry_t& entry, std::unordered_set<std::string>& names) {
  for (const entry_t& child : entry.children) {
    names.insert(child.full_name);
    add_names(child, names);
  }
}

file_watch_t::stamp_fn by_path(const std::filesystem::path& path) {
  return [&path](const Reader*) { return stamp_now(path); };
}

// The file as it is now no longer reads: the error names the file, once.
void list_again(Reader& reader, const std::filesystem::path& path) {
  const quiet_notices_t quiet;
  try {
    reader.scan();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const trenka::exc::control_t&) {
    throw;
  } catch (const std::exception& e) {
    const std::string text = e.what();
    if (text.find(path.string()) != std::string::npos) throw;
    throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': {:s}", path.string(), text));
  }
}

}  // namespace

void without_interpreter(const std::function<void()>& wait) {
  if (!Py_IsInitialized() || PyGILState_Check() != 1) {
    wait();
    return;
  }
  PyThreadState* state = PyEval_SaveThread();
  try {
    wait();
  } catch (...) {
    PyEval_RestoreThread(state);
    throw;
  }
  PyEval_RestoreThread(state);
}

void throw_kept_changing(const std::filesystem::path& path) {
  throw trenka::exc::error_t(
      trenka::format("Cannot read file '{:s}': it kept changing while it was read", path.string()));
}

// The clock is read before the stamp: a write after that instant moves a
// stamp settled for it.
listing_stamp_t listing_stamp(int fd, const std::filesystem::path& path) {
  file_time_type began = stamp_clock_now();
  file_stamp_t now = stamp_now(fd, path);
  if (!settled(now, began)) {
    wait_settled(now);
    began = stamp_clock_now();
    now = stamp_now(fd, path);
  }
  return {now, settled(now, began)};
}

namespace {

// Whether the file is the one listed: a listing without a change time (of a
// file held open) is matched without it.
bool as_listed(const listing_stamp_t& listed, const file_stamp_t& now) {
  if (listed.stamp.changed == file_time_type{}) return content_stamp(now) == listed.stamp;
  return now == listed.stamp;
}

// After a read that was cut or found another stamp: a file smaller than the
// element's end that stays so over a tick was cut; any other was written again.
[[noreturn]] void failed_read(int fd, const std::filesystem::path& path, const file_stamp_t& after, std::uint64_t end) {
  if (after.size < end) {
    wait_settled(after);
    if (stamp_now(fd, path) == after) throw_shorter_file(path);
  }
  throw changed_while_read_t{};
}

}  // namespace

listed_read_t read_as_listed(int fd, const std::filesystem::path& path, const listing_stamp_t& listed,
                             const std::uint64_t& end, const std::function<listed_read_t()>& read) {
  for (int round = 0; round < max_change_rounds; ++round) {
    const file_time_type began = stamp_clock_now();
    const file_stamp_t before = stamp_now(fd, path);
    if (!listed.settled) {
      // Written within the tick the listing began in: listed again once it passed.
      wait_settled(before);
      throw changed_while_read_t{};
    }
    if (!as_listed(listed, before)) failed_read(fd, path, before, end);
    const listed_read_t result = read();
    const file_stamp_t after = stamp_now(fd, path);
    if (result == listed_read_t::other_element) throw changed_while_read_t{};
    if (!as_listed(listed, after) || result == listed_read_t::cut) failed_read(fd, path, after, end);
    // The same file, perhaps moved or linked meanwhile, or written within a
    // tick of the read: read once more when the tick has passed.
    if (after == before && settled(before, began)) return result;
    wait_settled(after);
  }
  throw_kept_changing(path);
}

void throw_no_longer_in_file(std::string_view name, const std::filesystem::path& path) {
  throw trenka::exc::error_t(trenka::format("Variable '{:s}' is no longer in file '{:s}'", name, path.string()));
}

void throw_shorter_file(const std::filesystem::path& path) {
  throw trenka::exc::error_t(trenka::format("File '{:s}' is shorter than when it was opened", path.string()));
}

void file_watch_t::scanned(const std::filesystem::path& path) {
  std::error_code unstamped;
  scanned_ = file_stamp(path, unstamped);
}

// A listing again runs under this lock and may need the interpreter lock (a
// notice, an HDF5 open's wait), so no thread waits for it holding that.
std::unique_lock<std::mutex> file_watch_t::lock() {
  std::unique_lock<std::mutex> held(mutex_, std::defer_lock);
  without_interpreter([&] { held.lock(); });
  return held;
}

std::shared_ptr<const file_watch_t::again_t> file_watch_t::current(const std::filesystem::path& path,
                                                                   const stamp_fn& stamp, const rescan_fn& rescan) {
  const std::unique_lock held = lock();
  const file_stamp_t now = stamp(again_ ? again_->reader.get() : nullptr);
  if (now == scanned_) return nullptr;
  if (again_ && now == again_->stamp) return again_;
  // A file gone or no longer regular is named as such, before any reader
  // opens it (a pipe would block the open).
  stamp_now(path);
  auto again = std::make_shared<again_t>();
  again->reader = rescan();
  list_again(*again->reader, path);
  add_names(again->reader->root, again->names);
  // The stamp of the file the new reader reads, which it may hold open.
  again->stamp = stamp(again->reader.get());
  again_ = std::move(again);
  return again_;
}

void file_watch_t::forget(const std::shared_ptr<Reader>& again) {
  const std::unique_lock held = lock();
  if (!again) {
    // No file has this stamp: the next load lists the file again.
    scanned_ = {};
    again_.reset();
  } else if (again_ && again_->reader == again) {
    again_.reset();
  }
}

void file_watch_t::load_current(std::span<rto_t> requests, const std::filesystem::path& path, const stamp_fn& stamp,
                                const rescan_fn& rescan, const read_fn& read) {
  std::size_t done = 0;
  for (int round = 0; round < max_change_rounds; ++round) {
    std::shared_ptr<Reader> again;
    try {
      again = reader_for(requests.subspan(done), path, stamp, rescan);
      read(again.get(), requests, done);
      return;
    } catch (const changed_while_read_t&) {
      forget(again);
    }
  }
  throw_kept_changing(path);
}

void file_watch_t::listed(const again_t& again, const rto_t& request, const std::filesystem::path& path) {
  if (!request.quiet && again.names.count(std::string(request.full_name)) == 0) {
    throw_no_longer_in_file(request.full_name, path);
  }
}

std::shared_ptr<Reader> file_watch_t::reader_for(std::span<const rto_t> requests, const std::filesystem::path& path,
                                                 const stamp_fn& stamp, const rescan_fn& rescan) {
  if (follows_) return nullptr;
  const std::shared_ptr<const again_t> again = current(path, stamp, rescan);
  if (!again) return nullptr;
  for (const rto_t& request : requests) listed(*again, request, path);
  return again->reader;
}

std::shared_ptr<Reader> file_watch_t::reader_for(const std::vector<rto_t>& requests, const std::filesystem::path& path,
                                                 const stamp_fn& stamp, const rescan_fn& rescan) {
  return reader_for(std::span<const rto_t>(requests), path, stamp, rescan);
}

std::shared_ptr<Reader> file_watch_t::reader_for(const rto_t& request, const std::filesystem::path& path,
                                                 const stamp_fn& stamp, const rescan_fn& rescan) {
  return reader_for(std::span<const rto_t>(&request, 1), path, stamp, rescan);
}

std::shared_ptr<Reader> file_watch_t::reader_for(const rto_t& request, const std::filesystem::path& path,
                                                 const rescan_fn& rescan) {
  return reader_for(request, path, by_path(path), rescan);
}

std::shared_ptr<Reader> file_watch_t::reader_for(const std::vector<rto_t>& requests, const std::filesystem::path& path,
                                                 const rescan_fn& rescan) {
  return reader_for(requests, path, by_path(path), rescan);
}

}  // namespace morvit::rd
