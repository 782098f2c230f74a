#pragma once
// The host the charts name their series through while a test writes
// scripts, installed as the shell's host for the object's lifetime: a series
// held here goes by a top-level variable, as a recorded line the data part
// writes would bind it; any other series made in Python is not restored.
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/fake_host.h"
#include "ui/charts/series.h"
#include "ui/shell/python.h"

namespace ombrix::test {

class ScriptHost {
 public:
  ScriptHost() { selkar::Python::host_override = &host; }
  ~ScriptHost() { selkar::Python::host_override = nullptr; }
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Gives `series` an id of its own that the variable `variable` holds.
  void hold(selkar::tb4::ch::dco_t& series, const std::string& variable) {
    series.series_id = next_id_++;
    host.add(variable, "TimeSeries", series.series_id);
  }
  std::shared_ptr<selkar::tb4::ch::dco_t> held(std::shared_ptr<selkar::tb4::ch::dco_t> series,
                                               const std::string& variable) {
    hold(*series, variable);
    return series;
  }

  FakeHost host;

 private:
  std::uint64_t next_id_ = 0x5e000;
};

}  // namespace ombrix::test
