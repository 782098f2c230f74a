#include "module/data/readers/hdf5_errors.h"

#include <H5Cpp.h>

namespace morvit::rd::hdf5 {
namespace {

// Innermost cause of the last failed library call on this thread. Kept when the
// call fails: unwinding closes objects, and each close empties the error stack.
thread_local std::string recorded_cause;
// Whether any record of that failure was an allocation the library could not make.
thread_local bool last_without_memory = false;

// The library reports a failed allocation with one of two minor codes, under
// whichever major code names the layer that asked ("memory allocation failed
// for chunk", "... for on disk image buffer", "application memory allocation
// routine failed for VL data", ...).
bool is_allocation(const H5E_error2_t& error) { return error.min_num == H5E_NOSPACE || error.min_num == H5E_CANTALLOC; }

// The plug-in search that follows a missing filter is no cause of its own.
herr_t keep_innermost(unsigned, const H5E_error2_t* error, void*) {
  if (is_allocation(*error)) last_without_memory = true;
  if (error->maj_num == H5E_PLUGIN || error->desc == nullptr || error->desc[0] == '\0') return 0;
  recorded_cause = error->desc;
  return 0;
}

// Replaces the library's printing of its error stack.
herr_t record_cause(hid_t stack, void*) {
  recorded_cause.clear();
  last_without_memory = false;
  H5Ewalk2(stack, H5E_WALK_DOWNWARD, keep_innermost, nullptr);
  return 0;
}

}  // namespace

void silence_library() {
  H5::Exception::dontPrint();
  H5Eset_auto2(H5E_DEFAULT, record_cause, nullptr);
  recorded_cause.clear();
  last_without_memory = false;
}

std::string detail_of(const H5::Exception& e) {
  std::string message = e.getDetailMsg();
  if (!recorded_cause.empty() && recorded_cause != message) message += " (" + recorded_cause + ")";
  return message;
}

const std::string& last_cause() { return recorded_cause; }

bool out_of_memory() { return last_without_memory; }

}  // namespace morvit::rd::hdf5
