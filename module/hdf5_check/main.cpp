// ombrix_hdf5_check FILE: walks an HDF5 file the way the reader lists it, in a
// process of its own, so that a file which corrupts the library's memory ends
// this program and not the caller. Exit 0: walked; 3: the library refused the
// file with an error, whose message goes to standard output; 5: the walk
// wanted more memory than it may have (an allocation was refused, whatever
// error followed); anything else (a signal, a sanitizer's report): damaged.
// The memory a walk may have grows with the file's size.
//
// ombrix_hdf5_check --serve: the same check for many files, started once per
// caller, which also reads variable-length texts for the caller's reader.
// Standard input and output are one socket; each request is a 32-bit length
// and that many bytes (hdf5_check.h), each answer the 32-bit status the single
// check would end with, then a 64-bit length and that many bytes: the texts
// of a read, the library's message when refused, else nothing. Every request
// runs in a fresh fork of this process, which itself never opens a file, so one
// hostile file cannot spoil the requests after it. The server ends when the
// caller closes the socket.
#include <H5Cpp.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "module/data/readers/hdf5_check.h"
#include "module/data/readers/hdf5_errors.h"
#include "module/data/readers/hdf5_texts.h"
#include "module/data/readers/hdf5_walk.h"
#include "module/hdf5_check/memory_limit.h"
#include "module/hdf5_check/read_texts.h"

namespace {

// CPU time of a walk; a read of texts gets its own (hdf5_texts.h).
constexpr rlim_t cpu_seconds = 20;
// Memory a walk may add: room for the library's own structures, and for each
// byte of the file far more than listing what it holds takes; at most the cap.
constexpr std::uint64_t walk_headroom = std::uint64_t{256} << 20;
constexpr std::uint64_t walk_per_file_byte = 64;
constexpr std::uint64_t walk_memory_most = std::uint64_t{8} << 30;
// A read of texts may grow by this much beside a few times the file's size.
constexpr std::uint64_t texts_headroom = std::uint64_t{256} << 20;
constexpr std::uint64_t texts_per_file_byte = 4;
// Fresh and freed blocks are filled with this byte, so that a pointer the
// library reads from memory it never wrote is no longer a harmless null and
// the fault shows here, not in the caller's process.
constexpr int perturb_byte = 0xa5;
// A request longer than any path is no request.
constexpr std::uint32_t max_request = 1u << 20;
// Exit status of a job whose payload could not be written.
constexpr int payload_lost = 4;

void limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limits{soft, hard};
  setrlimit(resource, &limits);
}

// `headroom` + `per_byte` for each byte of the file, saturating.
std::uint64_t memory_for(std::uint64_t headroom, std::uint64_t per_byte, std::uint64_t file_size) {
  constexpr std::uint64_t most = ~std::uint64_t{0};
  if (file_size > (most - headroom) / per_byte) return most;
  return headroom + per_byte * file_size;
}

// Limits of the process that opens one file; `memory` is what it may add.
// The kernel ends a process at its soft CPU limit with SIGXCPU, which tells
// the caller which limit it met, but at its hard limit with SIGKILL: the hard
// one lies a second later.
void prepare(std::uint64_t memory, rlim_t cpu) {
  limit(RLIMIT_CORE, 0, 0);
  mallopt(M_PERTURB, perturb_byte);
  limit(RLIMIT_CPU, cpu, cpu + 1);
  morvit::rd::hdf5::limit_memory(memory);
  morvit::rd::hdf5::silence_library();
}

// How a job that failed with the library's error ends: out of memory when
// the library could not allocate, else refused.
int library_status() {
  return morvit::rd::hdf5::out_of_memory() ? morvit::rd::hdf5_check_out_of_memory : morvit::rd::hdf5_check_refused;
}

// How a job ends once it has run: out of memory when an allocation was
// refused on the way, whatever it ended with: the library reports some of
// them as errors of other kinds, or goes on without the memory.
int ended(int status) { return morvit::rd::hdf5::allocation_refused() ? morvit::rd::hdf5_check_out_of_memory : status; }

// The size of the file at path, 0 when it cannot be told.
std::uint64_t size_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool read_all(int fd, void* out, std::size_t size) {
  auto* at = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t got = ::read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Runs one job in the process that opens its file: `job` fills the payload.
// When walked, the payload goes to `out`; when the library refused the file,
// its message; else nothing.
template <typename Job>
int run_job(const Job& job, int out) {
  std::string payload;
  int status = morvit::rd::hdf5_check_walked;
  try {
    job(payload);
  } catch (const H5::Exception& e) {
    status = library_status();
    payload = morvit::rd::hdf5::detail_of(e);
  } catch (const std::bad_alloc&) {
    status = morvit::rd::hdf5_check_out_of_memory;
  } catch (const std::exception& e) {
    status = morvit::rd::hdf5_check_refused;
    payload = e.what();
  }
  status = ended(status);
  if (status != morvit::rd::hdf5_check_walked && status != morvit::rd::hdf5_check_refused) return status;
  return write_all(out, payload.data(), payload.size()) ? status : payload_lost;
}

// The check of one file, in the process that runs it.
int walk(const std::string& path, int out) {
  prepare(std::min(memory_for(walk_headroom, walk_per_file_byte, size_of(path)), walk_memory_most), cpu_seconds);
  return run_job(
      [&](std::string&) {
        const H5::H5File file(path, H5F_ACC_RDONLY);
        morvit::rd::entry_t root;
        root.full_name = "/";
        morvit::rd::hdf5::walk(file.openGroup(root.full_name), root, {});
      },
      out);
}

// A read of the texts of `dataset`, in the process that runs it.
int read_texts(const std::string& path, const std::string& dataset, int out) {
  const std::uint64_t file_size = size_of(path);
  prepare(memory_for(texts_headroom, texts_per_file_byte, file_size), morvit::rd::hdf5::texts_cpu_seconds(file_size));
  return run_job([&](std::string& payload) { morvit::rd::hdf5::read_texts(path, dataset, payload); }, out);
}

// Runs `job` in a fork: its exit status, 128 + the signal that ended it, or
// 128 + SIGALRM when it outlived its wall-clock limit.
template <typename Job>
std::int32_t in_fork(unsigned seconds, const Job& job) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(job());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Sends the 64-bit size of the file behind `fd`, then its bytes.
bool send_payload(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (!write_all(STDOUT_FILENO, &size, sizeof size)) return false;
  off_t at = 0;
  while (static_cast<std::uint64_t>(at) < size) {
    const ssize_t put = ::sendfile(STDOUT_FILENO, fd, &at, size - static_cast<std::uint64_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
  }
  return true;
}

// Answers one request: `job` runs in a fork within `seconds` and writes its
// payload into memory shared with this process, which sends it on after the
// status.
template <typename Job>
bool answer(unsigned seconds, const Job& job) {
  const int payload = ::memfd_create("payload", MFD_CLOEXEC);
  std::int32_t status = -1;
  if (payload >= 0) status = in_fork(seconds, [&] { return job(payload); });
  // What a fork that did not end by itself left behind is no answer.
  if (payload >= 0 && status != morvit::rd::hdf5_check_walked && status != morvit::rd::hdf5_check_refused) {
    if (::ftruncate(payload, 0) != 0) status = -1;
  }
  bool sent = write_all(STDOUT_FILENO, &status, sizeof status);
  if (sent && payload >= 0) {
    sent = send_payload(payload);
  } else if (sent) {
    const std::uint64_t none = 0;
    sent = write_all(STDOUT_FILENO, &none, sizeof none);
  }
  if (payload >= 0) ::close(payload);
  return sent;
}

int serve() {
  ::signal(SIGPIPE, SIG_IGN);
  // The library is loaded and started here once; each fork inherits it ready.
  H5open();
  for (;;) {
    std::uint32_t size = 0;
    if (!read_all(STDIN_FILENO, &size, sizeof size) || size < 2 || size > max_request) return 0;
    std::string request(size, '\0');
    if (!read_all(STDIN_FILENO, request.data(), size)) return 0;
    const char kind = request[0];
    const std::string subject = request.substr(1);
    if (kind == morvit::rd::hdf5_check_walk_request) {
      if (!answer(morvit::rd::hdf5_check_seconds, [&](int out) { return walk(subject, out); })) return 0;
    } else if (kind == morvit::rd::hdf5_check_texts_request) {
      // The path, a NUL, then the dataset's full name.
      const std::size_t cut = subject.find('\0');
      if (cut == std::string::npos) return 0;
      const std::string path = subject.substr(0, cut);
      const std::string dataset = subject.substr(cut + 1);
      const unsigned seconds = morvit::rd::hdf5::texts_wall_seconds(size_of(path));
      if (!answer(seconds, [&](int out) { return read_texts(path, dataset, out); })) return 0;
    } else {
      return 0;
    }
  }
}

}  // namespace

// Under AddressSanitizer the library's blocks still held at exit are no fault
// of the file.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], morvit::rd::hdf5_check_serve) == 0) return serve();
  // As in a fork: a library that failed on the file is not trusted to close.
  ::_exit(walk(argv[1], STDOUT_FILENO));
}
