/*
 * Turns the operating system's identity of a file into stamps and says why a stamp is missing. It
 * also times reads against the coarse clock that stamps files. stamp_of converts and classifies,
 * and checked turns its error into a thrown message. settled and wait_settled use stamp_tick to
 * decide when a stamp proves that nothing was written later.
 */
#include "module/data/readers/file_stamp.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "platform/os/file_system.h"

namespace morvit::rd {

namespace {

using file_time = std::filesystem::file_time_type;

file_time from_ns(std::int64_t ns) {
  // The count is nanoseconds since the system clock's epoch; file_clock::from_sys maps it onto the
  // clock of file_time_type.
  return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(ns)));
}

// The stamp of a file by its identity; `ec` tells why there is none: the
// stat's error, or not_supported for a file that is no regular file.
file_stamp_t stamp_of(const ombrix::os::file_identity_t& identity, std::error_code& ec) {
  if (!identity.ok) {
    ec.assign(identity.error, std::generic_category());
    return {};
  }
  if (!identity.regular) {
    ec = std::make_error_code(std::errc::not_supported);
    return {};
  }
  ec.clear();
  file_stamp_t stamp;
  stamp.size = static_cast<std::uint64_t>(identity.size);
  stamp.time = from_ns(identity.modified_ns);
  stamp.changed = from_ns(identity.changed_ns);
  stamp.device = identity.device;
  stamp.inode = identity.inode;
  return stamp;
}

file_stamp_t checked(const ombrix::os::file_identity_t& identity, const std::filesystem::path& path) {
  std::error_code ec;
  const file_stamp_t stamp = stamp_of(identity, ec);
  // An error after a successful stat can only be the not_supported that stamp_of sets for a file
  // that is no regular file.
  if (ec && identity.ok) {
    throw trenka::exc::error_t(trenka::format("File '{:s}' is not a regular file", path.string()));
  }
  if (ec) throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': {:s}", path.string(), ec.message()));
  return stamp;
}

}  // namespace

file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec) {
  return stamp_of(ombrix::os::file_identity(path), ec);
}

file_stamp_t stamp_now(const std::filesystem::path& path) {
  return checked(ombrix::os::file_identity(path), path);
}

file_stamp_t stamp_now(int fd, const std::filesystem::path& path) {
  return checked(ombrix::os::file_identity(fd), path);
}

std::chrono::nanoseconds stamp_tick() {
  // File times come from the coarse real-time clock; its resolution is the tick.
  static const std::chrono::nanoseconds tick = [] {
    timespec resolution{};
    // When the resolution cannot be read, 10 ms is used as the tick; the static lambda runs only
    // once.
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return std::chrono::nanoseconds(std::chrono::milliseconds(10));
    return std::chrono::seconds(resolution.tv_sec) + std::chrono::nanoseconds(resolution.tv_nsec);
  }();
  return tick;
}

file_time stamp_clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // tv_sec is widened to 64 bits before the multiply, so the nanosecond count cannot overflow a
  // narrower time_t.
  return from_ns(std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
}

bool settled(const file_stamp_t& stamp, file_time began) {
  const auto tick = stamp_tick();
  // With a 4 ms tick, a time anywhere from began − 4 ms to began + 4 ms is not apart, so the stamp
  // is not settled.
  const auto apart = [&](file_time t) { return t < began - tick || t > began + tick; };
  return apart(stamp.time) && apart(stamp.changed);
}

void wait_settled(const file_stamp_t& stamp) {
  const auto tick = stamp_tick();
  const file_time now = stamp_clock_now();
  // Times further ahead are settled already; nearer ones are passed by a tick.
  file_time until = now;
  for (const file_time t : {stamp.time, stamp.changed}) {
    // With now N, a 4 ms tick and a time of N − 1 ms, until becomes N + 3 ms + 1 µs. A read that
    // begins then finds the time strictly older than began minus a tick.
    if (t <= now + tick) until = std::max(until, t + tick + std::chrono::microseconds(1));
  }
  if (until > now) std::this_thread::sleep_for(until - now);
}

int open_held(const std::filesystem::path& path, file_stamp_t& stamp) {
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; stamp_of then turns away
  // anything that is no regular file, and its descriptor is closed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  std::error_code ec;
  stamp = stamp_of(ombrix::os::file_identity(fd), ec);
  if (ec) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace morvit::rd
