// ombrix_hdf5_check FILE: walks an HDF5 file the way the reader lists it, in a
// process of its own, so that a file which corrupts the library's memory ends
// this program and not the caller. Exit 0: walked; 3: the library refused the
// file with an error; anything else (a signal, a sanitizer's report): damaged.
#include <H5Cpp.h>
#include <malloc.h>
#include <sys/resource.h>

#include <exception>

#include "module/data/hdf5_check.h"
#include "module/data/hdf5_walk.h"

namespace {

constexpr rlim_t cpu_seconds = 20;
// Address space; sanitizers reserve far more than they use, so they go without.
constexpr rlim_t address_space = rlim_t{8} << 30;
// Fresh and freed blocks are filled with this byte, so that a pointer the
// library reads from memory it never wrote is no longer a harmless null and
// the fault shows here, not in the caller's process.
constexpr int perturb_byte = 0xa5;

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

}  // namespace

// Under AddressSanitizer the library's blocks still held at exit are no fault
// of the file.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  limit(RLIMIT_CORE, 0);
  mallopt(M_PERTURB, perturb_byte);
  limit(RLIMIT_CPU, cpu_seconds);
  if (!sanitized()) limit(RLIMIT_AS, address_space);
  H5::Exception::dontPrint();
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  try {
    const H5::H5File file(argv[1], H5F_ACC_RDONLY);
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
