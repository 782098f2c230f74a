// ombrix_hdf5_check FILE: walks an HDF5 file the way the reader lists it, in a
// process of its own, so that a file which corrupts the library's memory ends
// this program and not the caller. Exit 0: walked; 3: the library refused the
// file with an error; anything else (a signal, a sanitizer's report): damaged.
//
// ombrix_hdf5_check --serve: the same check for many files, started once per
// caller. Standard input and output are one socket; each request is a 32-bit
// length and that many bytes of path, each answer the 32-bit status the single
// check would end with. Every file is walked in a fresh fork of this process,
// which itself never opens a file, so one hostile file cannot spoil the
// checks after it. The server ends when the caller closes the socket.
#include <H5Cpp.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "module/data/readers/hdf5_check.h"
#include "module/data/readers/hdf5_walk.h"

namespace {

constexpr rlim_t cpu_seconds = 20;
// Address space; sanitizers reserve far more than they use, so they go without.
constexpr rlim_t address_space = rlim_t{8} << 30;
// Fresh and freed blocks are filled with this byte, so that a pointer the
// library reads from memory it never wrote is no longer a harmless null and
// the fault shows here, not in the caller's process.
constexpr int perturb_byte = 0xa5;
// A request longer than any path is no request.
constexpr std::uint32_t max_request = 1u << 20;

void limit(int resource, rlim_t value) {
  const rlimit limits{value, value};
  setrlimit(resource, &limits);
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// The check of one file, in the process that runs it.
int walk(const char* path) {
  limit(RLIMIT_CORE, 0);
  mallopt(M_PERTURB, perturb_byte);
  limit(RLIMIT_CPU, cpu_seconds);
  if (!sanitized()) limit(RLIMIT_AS, address_space);
  H5::Exception::dontPrint();
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  try {
    const H5::H5File file(path, H5F_ACC_RDONLY);
    morvit::rd::entry_t root;
    root.full_name = "/";
    morvit::rd::hdf5::walk(file.openGroup(root.full_name), root, {});
  } catch (const H5::Exception&) {
    return morvit::rd::hdf5_check_refused;
  } catch (const std::exception&) {
    return morvit::rd::hdf5_check_refused;
  }
  return morvit::rd::hdf5_check_walked;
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

// One forked walk: its exit status, 128 + the signal that ended it, or
// 128 + SIGALRM when it outlived its wall-clock limit.
std::int32_t checked_in_fork(const std::string& path, unsigned seconds) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(walk(path.c_str()));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int serve() {
  ::signal(SIGPIPE, SIG_IGN);
  // The library is loaded and started here once; each fork inherits it ready.
  H5open();
  for (;;) {
    std::uint32_t size = 0;
    if (!read_all(STDIN_FILENO, &size, sizeof size) || size == 0 || size > max_request) return 0;
    std::string path(size, '\0');
    if (!read_all(STDIN_FILENO, path.data(), size)) return 0;
    const std::int32_t status = checked_in_fork(path, morvit::rd::hdf5_check_seconds);
    if (!write_all(STDOUT_FILENO, &status, sizeof status)) return 0;
  }
}

}  // namespace

// Under AddressSanitizer the library's blocks still held at exit are no fault
// of the file.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], morvit::rd::hdf5_check_serve) == 0) return serve();
  return walk(argv[1]);
}
