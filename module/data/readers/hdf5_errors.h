#pragma once
// The library's errors, as the reader and the check program report them: its
// printing of the error stack is off, and a detail message gets the innermost
// cause of the failed call (e.g. "file signature not found") that it lacks.
#include <string>

namespace H5 {
class Exception;
}

namespace morvit::rd::hdf5 {

// Switches the printing off and records causes instead, for this thread.
void silence_library();

// The exception's detail message, with the recorded cause when it adds one.
std::string detail_of(const H5::Exception& e);

// The recorded innermost cause of the last failed call on this thread, or
// empty when none was recorded.
const std::string& last_cause();

// Whether the last failed call on this thread failed for want of memory: a
// record of its error stack is an allocation the library could not make.
bool out_of_memory();

}  // namespace morvit::rd::hdf5
