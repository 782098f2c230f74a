#pragma once
// The model tab's background run. The main thread takes everything the run
// needs from the views; the run's thread works on that alone and posts what
// it found back to the frame.
//
//   TB3::on_run (main)    one run at a time -> ViewModel::prepare with copies
//                         -> counted as a running Python job -> thread
//   TB3::run_job (thread) ViewModel::execute -> mainsys in __main__
//                         -> tree rebuild -> posts: show, badge, run ended
#include <functional>
#include <memory>

namespace trenka {
class IExecModel;
class IMetaModel;
}  // namespace trenka

namespace selkar::tb3 {

class ViewBlockSubSys;

// What one run takes along: the meta model made on the main thread from
// copies of the views' properties, the model (root) it was made from, and
// the end of its running-jobs count.
struct run_job_t {
  std::shared_ptr<trenka::IMetaModel> meta;
  std::weak_ptr<ViewBlockSubSys> model;
  std::function<void()> done;
};

// Binds the run's result object as `mainsys` in the workspace (__main__)
// through the interpreter host; false when the run made no result or there is
// no interpreter. The run's thread, after a successful run.
bool bind_mainsys(trenka::IExecModel& exec);

// Main thread: the notification mark of the shell selector's data-workspace button.
void show_data_badge();

}  // namespace selkar::tb3
