#pragma once
// Collects the lines chart code writes to the Python console while it lives.
#include <string>
#include <string_view>
#include <vector>

#include "ui/charts/console.h"

namespace ombrix::test {

class ConsoleSpy {
 public:
  ConsoleSpy() {
    previous_ = selkar::tb4::ch::set_console_sink([this](std::string_view text) { lines.emplace_back(text); });
  }
  ~ConsoleSpy() { selkar::tb4::ch::set_console_sink(previous_); }
  ConsoleSpy(const ConsoleSpy&) = delete;
  ConsoleSpy& operator=(const ConsoleSpy&) = delete;

  std::vector<std::string> lines;

 private:
  selkar::tb4::ch::console_sink_t previous_;
};

}  // namespace ombrix::test
