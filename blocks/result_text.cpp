/*
 * Gives the display text of a result code. Each named code maps to a fixed message. The unknown
 * code, the number 8 (which has no name) and any other value fall through to the default text.
 */
#include "blocks/result_text.h"

namespace trenka::result {

const char* text(result_t code) {
  switch (code) {
    case ok:
      return "Success";
    case algebraic_loop:
      return "Algebraic loop detected";
    case disconnected_cast:
      return "Disconnected 'cast' block";
    case disconnected_from:
      return "Disconnected 'from' block";
    case disconnected_goto:
      return "Disconnected 'goto' block";
    case disconnected_port:
      return "Disconnected port";
    case target_in_use:
      return "Invalid 'target' value: it's used by another block";
    case dimensions_mismatch:
      return "Dimensions mismatch";
    case too_many_inports:
      return "Inports count must be equal to or less than 8";
    case invalid_properties:
      return "Invalid properties value";
    case expression_type_cast:
      return "Invalid Python expression (type-cast error)";
    case expression_evaluation:
      return "Invalid Python expression (evaluation error)";
    case bad_sampling_period:
      return "Sampling period must be greater than zero";
    case bad_time_range:
      return "Initial time must be less than final time";
    // Any code without a case lands here, for example unknown (5) or a negative value.
    default:
      return "Unknown error";
  }
}

}  // namespace trenka::result
