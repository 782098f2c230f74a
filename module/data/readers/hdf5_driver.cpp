/*
 * An HDF5 file driver that wraps the sec2 driver. Each open keeps the sec2 open and its
 * descriptor. Reads go straight to that descriptor with pread and fail when the file ends early,
 * counting the short read for this thread. Every other callback passes through to the sec2 open.
 * strict_access registers the driver once, and also sets it on the library's default access list.
 */
#include "module/data/readers/hdf5_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/services/exc.h"

namespace morvit::rd::hdf5 {

namespace {

// One open: the library's record first, then the default driver's open of the
// same file and its descriptor.
struct strict_file_t {
  // Must stay the first member: of() casts the library's H5FD_t pointer back to the whole record.
  H5FD_t record;
  H5FD_t* inner = nullptr;
  int fd = -1;
};

// Kept per thread; short_reads hands back a copy of these counters.
thread_local short_reads_t shorts;

strict_file_t* of(const H5FD_t* file) { return reinterpret_cast<strict_file_t*>(const_cast<H5FD_t*>(file)); }

H5FD_t* strict_open(const char* name, unsigned flags, hid_t, haddr_t maxaddr) {
  const hid_t inner_access = H5Pcreate(H5P_FILE_ACCESS);
  if (inner_access < 0) return nullptr;
  // The sec2 open gets its own access list, which is closed whether or not the open worked.
  H5FD_t* inner = H5Pset_fapl_sec2(inner_access) < 0 ? nullptr : H5FDopen(name, flags, inner_access, maxaddr);
  H5Pclose(inner_access);
  if (inner == nullptr) return nullptr;
  void* handle = nullptr;
  auto* file = static_cast<strict_file_t*>(std::calloc(1, sizeof(strict_file_t)));
  if (file == nullptr || H5FDget_vfd_handle(inner, H5P_FILE_ACCESS_DEFAULT, &handle) < 0 || handle == nullptr) {
    std::free(file);
    H5FDclose(inner);
    return nullptr;
  }
  file->inner = inner;
  // The sec2 handle points to its descriptor; strict_read preads through it directly.
  file->fd = *static_cast<const int*>(handle);
  return &file->record;
}

herr_t strict_close(H5FD_t* record) {
  strict_file_t* file = of(record);
  // The sec2 open is closed before the record is freed, and its result is returned.
  const herr_t result = H5FDclose(file->inner);
  std::free(file);
  return result;
}

// Never the same file as another open: each keeps its own view of the file.
int strict_compare(const H5FD_t* a, const H5FD_t* b) { return a < b ? -1 : (a > b ? 1 : 0); }

herr_t strict_query(const H5FD_t* record, unsigned long* flags) {
  // A null record asks about the driver itself, so the sec2 driver's flags are used.
  if (record == nullptr) return H5FDdriver_query(H5FD_SEC2, flags);
  return H5FDquery(of(record)->inner, flags) < 0 ? -1 : 0;
}

haddr_t strict_get_eoa(const H5FD_t* record, H5FD_mem_t type) { return H5FDget_eoa(of(record)->inner, type); }

herr_t strict_set_eoa(H5FD_t* record, H5FD_mem_t type, haddr_t addr) {
  return H5FDset_eoa(of(record)->inner, type, addr);
}

haddr_t strict_get_eof(const H5FD_t* record, H5FD_mem_t type) { return H5FDget_eof(of(record)->inner, type); }

herr_t strict_get_handle(H5FD_t* record, hid_t access, void** handle) {
  return H5FDget_vfd_handle(of(record)->inner, access, handle);
}

// Every byte asked for, or a failure: the file ends before them.
herr_t strict_read(H5FD_t* record, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buffer) {
  // Each pread asks for at most 1 GiB.
  constexpr std::size_t most_at_once = std::size_t{1} << 30;
  const haddr_t end = addr + size;
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // An address above the largest off_t cannot be given to pread, so the read stops and fails.
    if (addr > static_cast<haddr_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t got = ::pread(of(record)->fd, out, std::min(size, most_at_once), static_cast<off_t>(addr));
    if (got < 0 && errno == EINTR) continue;
    // A return of zero means the end of the file, which leaves bytes unread.
    if (got <= 0) break;
    out += got;
    addr += static_cast<haddr_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  if (size == 0) return 0;
  // Example: 100 bytes at 950 of a 1000-byte file gives 50 bytes, then 0. The count grows by one,
  // end becomes 1050, and the read fails.
  ++shorts.count;
  shorts.end = end;
  // This error goes on the library's error stack, where the error handler can record it as the
  // cause.
  H5Epush2(H5E_DEFAULT, __FILE__, "strict_read", __LINE__, H5E_ERR_CLS, H5E_VFL, H5E_READERROR,
           "the file ends before the bytes read");
  return -1;
}

herr_t strict_write(H5FD_t* record, H5FD_mem_t type, hid_t transfer, haddr_t addr, size_t size, const void* buffer) {
  return H5FDwrite(of(record)->inner, type, transfer, addr, size, buffer);
}

herr_t strict_flush(H5FD_t* record, hid_t transfer, hbool_t closing) {
  return H5FDflush(of(record)->inner, transfer, closing);
}

herr_t strict_truncate(H5FD_t* record, hid_t transfer, hbool_t closing) {
  return H5FDtruncate(of(record)->inner, transfer, closing);
}

herr_t strict_lock(H5FD_t* record, hbool_t rw) { return H5FDlock(of(record)->inner, rw); }

herr_t strict_unlock(H5FD_t* record) { return H5FDunlock(of(record)->inner); }

// As the default driver's, whose largest address is that of its file offsets.
constexpr haddr_t max_address = (haddr_t{1} << (8 * sizeof(off_t) - 1)) - 1;

// Callbacks left null fall back to the library's own handling.
const H5FD_class_t strict_class = {
    "ombrix_strict",
    max_address,
    H5F_CLOSE_WEAK,
    nullptr,  // terminate
    nullptr,  // sb_size
    nullptr,  // sb_encode
    nullptr,  // sb_decode
    0,        // fapl_size
    nullptr,  // fapl_get
    nullptr,  // fapl_copy
    nullptr,  // fapl_free
    0,        // dxpl_size
    nullptr,  // dxpl_copy
    nullptr,  // dxpl_free
    strict_open,
    strict_close,
    strict_compare,
    strict_query,
    nullptr,  // get_type_map
    nullptr,  // alloc
    nullptr,  // free
    strict_get_eoa,
    strict_set_eoa,
    strict_get_eof,
    strict_get_handle,
    strict_read,
    strict_write,
    strict_flush,
    strict_truncate,
    strict_lock,
    strict_unlock,
    H5FD_FLMAP_DICHOTOMY,
};

hid_t make_access() {
  const hid_t driver = H5FDregister(&strict_class);
  const hid_t access = driver < 0 ? -1 : H5Pcreate(H5P_FILE_ACCESS);
  // A failed registration or property list throws here; the static in strict_access is then left
  // unset.
  if (access < 0 || H5Pset_driver(access, driver, nullptr) < 0) {
    throw trenka::exc::error_t("The HDF5 library refused the reader's file driver");
  }
  // Opens with the default list (the MAT library's) read through it too.
  H5Pset_driver(H5P_FILE_ACCESS_DEFAULT, driver, nullptr);
  return access;
}

}  // namespace

hid_t strict_access() {
  // Made on the first call only, so the driver is registered once per process.
  static const hid_t access = make_access();
  return access;
}

short_reads_t short_reads() { return shorts; }

}  // namespace morvit::rd::hdf5
