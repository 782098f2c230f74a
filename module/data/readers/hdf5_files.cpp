#include "module/data/readers/hdf5_files.h"

#include <H5Cpp.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/lasting.h"
#include "module/data/readers/file_watch.h"
#include "module/data/readers/hdf5_check.h"
#include "module/data/readers/hdf5_driver.h"

namespace morvit::rd::hdf5 {

namespace {

// The descriptor the library reads the file through.
int descriptor_of(const H5::H5File& file) {
  void* handle = nullptr;
  if (H5Fget_vfd_handle(file.getId(), H5P_DEFAULT, &handle) < 0 || handle == nullptr) {
    throw H5::FileIException("open_shared", "H5Fget_vfd_handle failed");
  }
  return *static_cast<const int*>(handle);
}

// Waits until a file written within a tick has its times a tick old.
void wait_until_settled(const std::filesystem::path& path) {
  const auto began = stamp_clock_now();
  std::error_code unstamped;
  const file_stamp_t now = file_stamp(path, unstamped);
  if (!unstamped && !settled(now, began)) wait_settled(now);
}

}  // namespace

// The table: one slot per device and inode, for the open of that file.
class open_files_t {
 public:
  using key_t = std::pair<std::uint64_t, std::uint64_t>;

  static key_t key_of(const file_stamp_t& stamp) { return {stamp.device, stamp.inode}; }

  static open_files_t& get() {
    static auto& table = trenka::lasting<open_files_t>();
    return table;
  }

  // The open of `checked` in `opened`, or false when the caller is to check
  // the file again: an open of another stamp was closed on the way, or the
  // file opened was no longer the one checked.
  bool take(const std::filesystem::path& path, const file_stamp_t& checked, opened_t& opened) {
    const key_t key = key_of(checked);
    std::shared_ptr<shared_file_t> held;  // dropped after the lock: its end takes it
    std::uint64_t serial = 0;
    {
      const std::lock_guard lock(mutex_);
      const auto it = slots_.find(key);
      if (it == slots_.end()) return open(path, checked, opened);
      held = it->second.file.lock();
      serial = it->second.serial;
      if (held && held->stamp() == checked && held->listing().settled) {
        if (file_use_t use = held->use()) {
          opened = {held, std::move(use)};
          return true;
        }
      }
    }
    if (held) {
      // Another version, or one that is closing: closed once its loads end.
      held->close();
      const std::lock_guard lock(mutex_);
      forget(key, serial);
    } else {
      // Its last reader is going: its end closes it and frees the slot.
      without_interpreter([&] {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !holds(key, serial); });
      });
    }
    return false;
  }

  // The end of the open in slot (key, serial), closed by then.
  void ended(const key_t& key, std::uint64_t serial, std::unique_ptr<H5::H5File>& file) {
    const std::lock_guard lock(mutex_);
    file.reset();
    forget(key, serial);
  }

 private:
  struct slot_t {
    std::weak_ptr<shared_file_t> file;
    std::uint64_t serial = 0;
  };

  // Under the lock: no other open of this file is in the library, so the
  // library reads the file as it is.
  bool open(const std::filesystem::path& path, const file_stamp_t& checked, opened_t& opened) {
    const auto began = stamp_clock_now();
    const H5::FileAccPropList access(strict_access());
    auto file = std::make_unique<H5::H5File>(path.string(), H5F_ACC_RDONLY, H5::FileCreatPropList::DEFAULT, access);
    const int descriptor = descriptor_of(*file);
    const file_stamp_t now = stamp_now(descriptor, path);
    if (now != checked) return false;
    // Nothing throws once the shared open exists: its end takes this lock.
    const auto slot = slots_.try_emplace(key_of(checked)).first;
    std::shared_ptr<shared_file_t> shared;
    try {
      shared = std::make_shared<shared_file_t>(std::move(file), listing_stamp_t{checked, settled(now, began)},
                                               descriptor);
    } catch (...) {
      slots_.erase(slot);
      throw;
    }
    shared->serial_ = ++serials_;
    slot->second = {shared, shared->serial_};
    file_use_t use = shared->use();
    opened = {std::move(shared), std::move(use)};
    return true;
  }

  bool holds(const key_t& key, std::uint64_t serial) const {
    const auto it = slots_.find(key);
    return it != slots_.end() && it->second.serial == serial;
  }

  void forget(const key_t& key, std::uint64_t serial) {
    if (!holds(key, serial)) return;
    slots_.erase(key);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<key_t, slot_t> slots_;
  std::uint64_t serials_ = 0;
};

file_use_t& file_use_t::operator=(file_use_t&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) file_->end_use();
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

file_use_t::~file_use_t() {
  if (file_ != nullptr) file_->end_use();
}

const H5::H5File& file_use_t::file() const { return *file_->file_; }

shared_file_t::shared_file_t(std::unique_ptr<H5::H5File> file, const listing_stamp_t& listing, int descriptor)
    : file_(std::move(file)), listing_(listing), descriptor_(descriptor) {}

// The table's lock is taken before the file is closed: an open of the same
// file waits until the library no longer holds this one.
shared_file_t::~shared_file_t() { open_files_t::get().ended(open_files_t::key_of(stamp()), serial_, file_); }

file_use_t shared_file_t::use() {
  const std::lock_guard lock(mutex_);
  if (closing_ || !file_) return {};
  ++uses_;
  return file_use_t(this);
}

void shared_file_t::end_use() {
  const std::lock_guard lock(mutex_);
  if (--uses_ == 0) idle_.notify_all();
}

void shared_file_t::close() {
  without_interpreter([&] {
    std::unique_lock lock(mutex_);
    closing_ = true;
    idle_.wait(lock, [&] { return uses_ == 0; });
    file_.reset();
  });
}

opened_t open_shared(const std::filesystem::path& path) {
  // Checks and opens of a file that changed each time before it was opened.
  for (int round = 0; round < max_change_rounds; ++round) {
    wait_until_settled(path);
    // No stamp: the check passed a file that had none when it began.
    const std::optional<file_stamp_t> checked = check_hdf5_file(path);
    opened_t opened;
    if (checked && open_files_t::get().take(path, *checked, opened)) return opened;
  }
  throw trenka::exc::error_t(
      trenka::format("Cannot read file '{:s}': it kept changing while it was opened", path.string()));
}

}  // namespace morvit::rd::hdf5
