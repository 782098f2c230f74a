#pragma once
// The data layer's tests run inside one embedded interpreter, started before
// the first test; the main thread keeps the interpreter lock throughout.
#include <string>

namespace morvit::test {

// Replaces sys.stdout by an in-memory stream, emptied.
void capture_stdout();
// What was printed since capture_stdout.
std::string captured_stdout();

}  // namespace morvit::test
