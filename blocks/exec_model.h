#pragma once
// The library's execution model: fixed-step discrete time over a built plan.
// Step k runs at t = ti + k * ts (computed, never accumulated) for the
// steps of exec::step_count, nodes in dependency order; a memory block
// gives the input of the step before. A node behind an enable that reads 0
// does not run and its output holds. Recorded series are written into
// buffers sized before the first step (the step loop allocates nothing);
// inside an interpreter with the module loaded, a successful run also makes
// an ombrix.Result whose series hold those buffers, kept until taken.
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/services/shared_vector.h"
#include "blocks/blocks.h"
#include "blocks/exec_plan.h"

namespace trenka {

class ExecModel final : public IExecModel {
 public:
  ExecModel() = default;
  ExecModel(const ExecModel&) = delete;
  ExecModel& operator=(const ExecModel&) = delete;
  ~ExecModel() override;

  // One recorded series; the step times are shared by every series of a run.
  struct series_t {
    trenka::shared_vector<double> t;
    trenka::shared_vector<double> v;
    std::vector<double> values() const { return {v.begin(), v.end()}; }
  };

  void set_properties(std::shared_ptr<PropertiesModel> properties) override;
  std::uint8_t run() override;
  value_list_t::iterator begin() override { return values_.begin(); }
  value_list_t::iterator end() override { return values_.end(); }
  PyObject* take_result() override;

  void set_plan(exec::plan_t plan);
  const exec::plan_t& plan() const { return plan_; }
  // Also records what generated code takes in and gives out: root inports,
  // from_workspace blocks (their output), root outports and display blocks
  // (their input). The result object still holds only to_workspace series.
  void record_ports() { record_ports_ = true; }
  // The samples a to_workspace block recorded in the last run; null for any
  // other id.
  const series_t* series(std::uint64_t id) const;

 private:
  std::shared_ptr<PropertiesModel> properties_ = std::make_shared<PropertiesModel>();
  exec::plan_t plan_;
  bool planned_ = false;
  value_list_t values_;
  std::unordered_map<std::uint64_t, series_t> recorded_;
  PyObject* result_ = nullptr;  // owned
  bool record_ports_ = false;

  void release_result();
  // Makes result_ from the recorded series; false when that failed.
  bool publish();
};

}  // namespace trenka
