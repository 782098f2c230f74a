// The C allocation functions of the check program, in front of the C
// library's own: every allocation of the process, the HDF5 library's included,
// resolves to these first, and each one refused is noted (memory_limit.h), so
// that a failure the library reports as some other error still tells that the
// job ran out of memory. Built only with the plain allocator: a sanitizer
// brings its own, and watches it with hooks.
#include <cerrno>
#include <cstddef>

#include "module/hdf5_check/memory_limit.h"

// The C library's own entry points behind the public names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

// `block`, noting it as refused when it is null although memory was asked for.
void* noted(void* block, bool asked) noexcept {
  if (block == nullptr && asked) morvit::rd::hdf5::note_refused_allocation();
  return block;
}

bool is_alignment(std::size_t alignment) {
  return alignment != 0 && alignment % sizeof(void*) == 0 && (alignment & (alignment - 1)) == 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return noted(__libc_malloc(size), true); }

void* calloc(std::size_t count, std::size_t size) { return noted(__libc_calloc(count, size), true); }

// A reallocation to no bytes frees the block and gives null: nothing refused.
void* realloc(void* block, std::size_t size) {
  return noted(__libc_realloc(block, size), size != 0 || block == nullptr);
}

void* memalign(std::size_t alignment, std::size_t size) { return noted(__libc_memalign(alignment, size), true); }

void* aligned_alloc(std::size_t alignment, std::size_t size) { return noted(__libc_memalign(alignment, size), true); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (!is_alignment(alignment)) return EINVAL;
  void* block = noted(__libc_memalign(alignment, size), true);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(std::size_t size) { return noted(__libc_valloc(size), true); }

void* pvalloc(std::size_t size) { return noted(__libc_pvalloc(size), true); }

}  // extern "C"
