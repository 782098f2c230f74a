/*
 * Defines the C-API pointer table that the macro lists declare, and fills it by name through a
 * caller-supplied lookup. bind resolves every name before it writes any entry, so a missing name
 * throws and leaves the table as it was. It then publishes the extras, then the shared entries,
 * and sets Py_DecRef, the flag readers test, last. bind_extra fills only the extras,
 * bind_from_process looks names up in the running process, clear empties the table starting with
 * the flag, and complete reports whether every entry is set.
 */
#include "base/python/capi.h"

#include <array>
#include <stdexcept>
#include <string>

#include "platform/os/dynamic_library.h"

namespace python {

#define OMBRIX_CAPI_DEFINE(var, name, decl) decltype(&::decl) var = nullptr;
OMBRIX_PYTHON_CAPI(OMBRIX_CAPI_DEFINE)
OMBRIX_PYTHON_CAPI_EXTRA(OMBRIX_CAPI_DEFINE)
#undef OMBRIX_CAPI_DEFINE

namespace capi {
namespace {

#define OMBRIX_CAPI_NAME(var, name, decl) name,
constexpr const char* shared_names[] = {OMBRIX_PYTHON_CAPI(OMBRIX_CAPI_NAME)};
constexpr const char* extra_names[] = {OMBRIX_PYTHON_CAPI_EXTRA(OMBRIX_CAPI_NAME)};
#undef OMBRIX_CAPI_NAME

static_assert(std::size(shared_names) == shared_count, "the shared table has 63 entries");
constexpr std::size_t extra_count = std::size(extra_names);

// Resolves the names in order into a local array; the first null result throws before anything
// reaches the table.
template <std::size_t N>
std::array<void*, N> look_up_all(const char* const (&names)[N], const lookup_t& lookup) {
  std::array<void*, N> found{};
  for (std::size_t i = 0; i < N; ++i) {
    found[i] = lookup(names[i]);
    if (found[i] == nullptr) throw std::runtime_error(std::string("Could not load function '") + names[i] + "'");
  }
  return found;
}

template <typename T>
void set_entry(T& entry, void* address) {
  entry = reinterpret_cast<T>(address);
}

// The counter follows macro order, the same order as extra_names, so each pointer receives its own
// address.
void publish_extra(const std::array<void*, extra_count>& found) {
  std::size_t i = 0;
#define OMBRIX_CAPI_SET(var, name, decl) set_entry(var, found[i++]);
  OMBRIX_PYTHON_CAPI_EXTRA(OMBRIX_CAPI_SET)
#undef OMBRIX_CAPI_SET
}

}  // namespace

void bind(const lookup_t& lookup) {
  auto shared = look_up_all(shared_names, lookup);
  auto extra = look_up_all(extra_names, lookup);
  publish_extra(extra);
  // Everything but the flag entry first, so that a reader who sees the flag
  // sees a complete table.
  std::size_t i = 0;
// Py_DecRef is skipped by address but still counted, which keeps shared[i] aligned with
// shared_names; shared[0] is Py_DecRef, first in the list.
#define OMBRIX_CAPI_SET(var, name, decl)                                                             \
  if (static_cast<void*>(&var) != static_cast<void*>(&python::Py_DecRef)) set_entry(var, shared[i]); \
  ++i;
  OMBRIX_PYTHON_CAPI(OMBRIX_CAPI_SET)
#undef OMBRIX_CAPI_SET
  set_entry(python::Py_DecRef, shared[0]);
}

void bind_extra(const lookup_t& lookup) {
  // Only the first and last extras are checked to decide that the extras are already bound.
  if (python::PyRun_StringFlags != nullptr && python::PyList_Type != nullptr) return;
  publish_extra(look_up_all(extra_names, lookup));
}

void bind_from_process() {
  bind([](const char* name) { return ombrix::os::find_global_symbol(name); });
}

void clear() {
  // The flag goes first, so readers stop treating Python as bound before the other entries empty.
  python::Py_DecRef = nullptr;
#define OMBRIX_CAPI_RESET(var, name, decl) var = nullptr;
  OMBRIX_PYTHON_CAPI(OMBRIX_CAPI_RESET)
  OMBRIX_PYTHON_CAPI_EXTRA(OMBRIX_CAPI_RESET)
#undef OMBRIX_CAPI_RESET
}

bool complete() {
  bool all = true;
#define OMBRIX_CAPI_CHECK(var, name, decl) all = all && var != nullptr;
  OMBRIX_PYTHON_CAPI(OMBRIX_CAPI_CHECK)
  OMBRIX_PYTHON_CAPI_EXTRA(OMBRIX_CAPI_CHECK)
#undef OMBRIX_CAPI_CHECK
  return all;
}

}  // namespace capi
}  // namespace python
