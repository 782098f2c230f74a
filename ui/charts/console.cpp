/*
 * console_write hands its text to the sink that set_console_sink installed, or to python::pyout
 * while the sink is empty. The sink is one function-local static, swapped with std::exchange.
 */
#include "ui/charts/console.h"

#include <utility>

#include "base/python/runtime.h"

namespace selkar::tb4::ch {
namespace {

console_sink_t& sink() {
  static console_sink_t current;
  return current;
}

}  // namespace

void console_write(std::string_view text) {
  if (sink()) {
    sink()(text);
    return;
  }
  python::pyout(text);
}

console_sink_t set_console_sink(console_sink_t replacement) { return std::exchange(sink(), std::move(replacement)); }

std::vector<std::string>& console_record() {
  static std::vector<std::string> record;
  return record;
}

}  // namespace selkar::tb4::ch
