#include "base/services/exc.h"

#include "base/services/log.h"

namespace trenka::exc {

error_t::error_t(std::string_view message) : error_t(message, 0) {}

error_t::error_t(std::string_view message, int code) : message_(message), code_(code) {
  log::write(log::error, message_);
}

control_t::control_t(std::string_view message) : message_(message) {
  log::write(log::info, message_);
}

}  // namespace trenka::exc
