/* A broken reader plug-in for the tests: IsCompatible accepts every file, and
 * the library exports nothing else a reader needs. */
#include <stdint.h>

__attribute__((visibility("default"))) uint8_t IsCompatible(const char* path) {
  (void)path;
  return 1;
}
