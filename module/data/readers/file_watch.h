#pragma once
// What a reader keeps of the file it listed, so that a load reads the file the
// user opened or says that it changed. The scan takes the file's stamp before
// it reads the file; each load takes it again, once (a stat of the path, or of
// the file the reader holds open). While the stamp is the scan's, the reader
// loads as ever. A file written anew is listed again, quietly, by a reader of
// the same kind, and the variable is loaded from there by its full name; the
// variable list of the first scan stays as it was.
//
//   scan -> watch.scanned(stamp)
//   load -> watch.reader_for(requests)
//             null: the file is as scanned -> load here
//             else: the reader of the file as it is -> load there
//                   (a name it does not list: "Variable '…' is no longer in file '…'";
//                   a listing that fails: "Cannot read file '…': " and the
//                   reader's own text, unless that names the file already)
//
// A reader that checks what it reads against its listing loads through
// load_current: a read that finds the file changed under it has the file
// listed again and reads once more, for at most max_change_rounds rounds.
// Each read of values at a listed place goes through read_as_listed:
//
//   listing   -> listing_stamp: the stamp once the file's times are a tick old
//   each read -> stamp before; the read (its own byte count checked); stamp after
//     the listing's stamp throughout, settled: the values stand
//     a time too recent, or only the change time moved: read once more
//     cut, or another stamp: smaller than the element's end and kept so
//                            -> "File '…' is shorter than when it was opened"
//                            else changed_while_read_t (listed again)
//     another element at the place: changed_while_read_t
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "module/data/readers/file_stamp.h"
#include "module/data/readers/reader.h"

namespace morvit::rd {

// Listings and reads of a file that changed each time while it was read.
constexpr int max_change_rounds = 8;

// Thrown by a read (or a listing again) that found the file is no longer as its
// reader listed it: another element at a listed place, or a stamp that moved
// while it read. load_current catches it; it is no std::exception, so that
// nothing on the way takes it for a failure of the file.
struct changed_while_read_t {};

// Runs a wait with the interpreter lock let go when this thread holds it: a
// load waited for may need that lock to end (a notice, the tag table's wait,
// a listing again). The wait takes its own locks inside, so that no thread
// ever waits for one of them while it holds the interpreter lock.
void without_interpreter(const std::function<void()>& wait);

// trenka::exc::error_t "Cannot read file '…': it kept changing while it was read".
[[noreturn]] void throw_kept_changing(const std::filesystem::path& path);
// trenka::exc::error_t "Variable '…' is no longer in file '…'".
[[noreturn]] void throw_no_longer_in_file(std::string_view name, const std::filesystem::path& path);
// trenka::exc::error_t "File '…' is shorter than when it was opened": a read
// got fewer bytes than the file's layout promised.
[[noreturn]] void throw_shorter_file(const std::filesystem::path& path);

// The stamp of a file as a listing of it began, and whether it was settled
// then (file_stamp.h): a listing of a file written within that tick may
// describe another version than the one that keeps its stamp.
struct listing_stamp_t {
  file_stamp_t stamp;
  bool settled = true;
};

// The stamp for a listing of the file held open as fd that begins now, taken
// once the file's times are a tick old (waiting for that once).
listing_stamp_t listing_stamp(int fd, const std::filesystem::path& path);

// How one read of values at a listed place went.
enum class listed_read_t : std::uint8_t {
  whole,          // every byte asked for
  other_layout,   // the place holds the element listed, but not the values asked for
  other_element,  // the place holds another element than the one listed
  cut,            // the file gave fewer bytes than asked
};

// Reads values at a place that a listing of the file held as fd found, with
// `read` (which may run more than once), until one read stands (see the top):
// whole, or other_layout read from the file as listed. `end`, where the listed
// element ends in the file, is looked at after each read, which may tell it.
// A listing without a change time (of a file held open) is matched without it.
listed_read_t read_as_listed(int fd, const std::filesystem::path& path, const listing_stamp_t& listed,
                             const std::uint64_t& end, const std::function<listed_read_t()>& read);

class file_watch_t {
 public:
  // The stamp of the file that `reader` reads: the owner's (null) or that of
  // the reader that listed the file again.
  using stamp_fn = std::function<file_stamp_t(const Reader* reader)>;
  // A new reader of the owner's kind and file, whose watch follows (see
  // follow); reader_for scans it.
  using rescan_fn = std::function<std::shared_ptr<Reader>()>;
  // Loads requests[done], requests[done + 1], ... with `reader` (null: the
  // owner), moving done past each one loaded.
  using read_fn = std::function<void(Reader* reader, std::span<rto_t> requests, std::size_t& done)>;

  // At scan, before the file is read: the stamp of the file held, or of the
  // file at path. A file without one (gone, or no regular file) fails the
  // reader's own open, with its own message.
  void scanned(const file_stamp_t& stamp) { scanned_ = stamp; }
  void scanned(const std::filesystem::path& path);
  // The watch of a reader that lists the file again for another reader,
  // which takes the stamps: its loads take none.
  void follow() { follows_ = true; }
  bool follows() const { return follows_; }

  // The reader that loads the requests from the file as it is: null for the
  // owner itself while the file keeps the scan's stamp. Names asked for quietly
  // are not checked.
  std::shared_ptr<Reader> reader_for(const std::vector<rto_t>& requests, const std::filesystem::path& path,
                                     const stamp_fn& stamp, const rescan_fn& rescan);
  std::shared_ptr<Reader> reader_for(const rto_t& request, const std::filesystem::path& path, const stamp_fn& stamp,
                                     const rescan_fn& rescan);
  // The same for a reader that reads the file by its path.
  std::shared_ptr<Reader> reader_for(const rto_t& request, const std::filesystem::path& path,
                                     const rescan_fn& rescan);
  std::shared_ptr<Reader> reader_for(const std::vector<rto_t>& requests, const std::filesystem::path& path,
                                     const rescan_fn& rescan);
  // The next reader_for lists the file again when `again`, which it gave,
  // is still the reader of the file as it is: that reader found it no longer
  // reads the file as it is now. Null: the owner found so, whatever the stamp
  // says.
  void forget(const std::shared_ptr<Reader>& again);
  // reader_for, then `read` with that reader; while a read or a listing
  // throws changed_while_read_t, the file is listed again and the requests
  // not yet loaded are read there. After max_change_rounds such rounds:
  // trenka::exc::error_t "Cannot read file '…': it kept changing while it was read".
  void load_current(std::span<rto_t> requests, const std::filesystem::path& path, const stamp_fn& stamp,
                    const rescan_fn& rescan, const read_fn& read);

 private:
  // The file listed again: its reader, the stamp of the file that reader
  // reads, and the full names it lists.
  struct again_t {
    std::shared_ptr<Reader> reader;
    file_stamp_t stamp;
    std::unordered_set<std::string> names;
  };
  // reader_for of one request or of several.
  std::shared_ptr<Reader> reader_for(std::span<const rto_t> requests, const std::filesystem::path& path,
                                     const stamp_fn& stamp, const rescan_fn& rescan);
  // The lock on again_ and scanned_, taken without the interpreter lock.
  std::unique_lock<std::mutex> lock();
  // Null while the file keeps the scan's stamp, else its listing as it is.
  std::shared_ptr<const again_t> current(const std::filesystem::path& path, const stamp_fn& stamp,
                                         const rescan_fn& rescan);
  // Throws when the file as it is no longer lists the request's name.
  static void listed(const again_t& again, const rto_t& request, const std::filesystem::path& path);

  bool follows_ = false;
  file_stamp_t scanned_;
  std::mutex mutex_;  // loads run side by side
  std::shared_ptr<const again_t> again_;
};

// The rescan of a reader of type R: a new R made of `args` (the owner's path
// and what else its constructor takes), whose `watch` follows. Used within
// the call of reader_for that it is given to.
template <typename R, typename... Args>
file_watch_t::rescan_fn same_reader(file_watch_t R::*watch, const Args&... args) {
  return [watch, &args...]() -> std::shared_ptr<Reader> {
    auto reader = std::make_shared<R>(args...);
    ((*reader).*watch).follow();
    return reader;
  };
}

}  // namespace morvit::rd
