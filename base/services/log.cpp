#include "base/services/log.h"

namespace trenka::log {

// The logger itself arrives with start-up; until then nothing is written.
void write(severity_t, std::string_view) {}

}  // namespace trenka::log
