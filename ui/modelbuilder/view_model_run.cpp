/*
 * Runs the model tab's simulation off the main thread. on_run, on the main thread, lets one run in
 * at a time through the running flag, prepares a meta model from copies of the views' properties
 * and hands it to a detached thread. run_job executes it there and posts the showing back through
 * tasks::push. When processing passed, it binds the result into __main__; in every case it then
 * frees the copies, clears running on the main thread and calls done.
 */
#include "ui/modelbuilder/view_model_run.h"

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "base/python/capi.h"
#include "base/python/gil_scope.h"
#include "base/python/host.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "blocks/blocks.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/modelbuilder/view_model.h"
#include "ui/shell/app_window.h"
#include "ui/shell/python.h"
#include "ui/shell/selector.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb3 {
namespace {

constexpr const char* result_name = "mainsys";

std::atomic<int> run_jobs{0};

}  // namespace

bool bind_mainsys(trenka::IExecModel& exec) {
  python::IPythonWrap* host = Python::host();
  // With no host, no loaded Python API or no initialized interpreter there is nothing to bind to.
  if (host == nullptr || python::Py_DecRef == nullptr || !host->is_initialized()) return false;
  // The result object is the interpreter's own: its lock, whatever host serves the window.
  const python::gil_lock_t lock;
  PyObject* result = exec.take_result();
  if (result == nullptr) return false;
  PyObject* main = python::PyImport_AddModule("__main__");  // borrowed
  const bool bound = main != nullptr && python::PyObject_SetAttrString(main, result_name, result) == 0;
  if (!bound) python::PyErr_Print();
  // take_result handed over its reference and SetAttrString keeps one of its own, so this one is
  // dropped whether binding worked or not.
  python::Py_DecRef(result);
  return bound;
}

void show_data_badge() { AppWindow::selector().buttons[Selector::data_workspace].badge_on = true; }

void TB3::on_run() {
  trace_t trace("on_run");
  // exchange sets the flag and answers its old value, so a press while a run is alive returns
  // here; every path below that starts no thread sets it back.
  if (running.exchange(true)) {
    trenka::log::write(trenka::log::info, "A simulation is already running: the press is ignored");
    return;
  }
  try {
    run_job_t job;
    job.meta = trenka::create_empty_meta_model();
    ViewModel::prepare(*job.meta, times, true);
    // A referenced model whose file cannot be read is no model to run.
    if (const verdict_t missing = ViewModel::check_references(); missing.result != 0) {
      ViewModel::show(missing, root_subsystem);
      running = false;
      return;
    }
    job.model = root_subsystem;
    // A local copy of done, because job is moved into the lambda: if the thread cannot be started,
    // the count opened here is still ended before the rethrow.
    const std::function<void()> done = Status::push_processing();
    job.done = done;
    try {
      std::thread([this, job = std::move(job)]() mutable { run_job(std::move(job)); }).detach();
    } catch (...) {
      done();
      throw;
    }
  } catch (...) {
    running = false;
    throw;
  }
}

void TB3::run_job(run_job_t job) {
  try {
    trenka::sys::set_thread_name(job_thread_name("Run", run_jobs.fetch_add(1) + 1));
    const std::shared_ptr<trenka::IExecModel> exec = trenka::create_empty_exec_model();
    auto outcome = std::make_shared<const run_outcome_t>(ViewModel::execute(*job.meta, *exec));
    // outcome is shared and const, so the posted task and this thread read one object; the showing
    // runs on the main thread and reaches views only through the weak model.
    tasks::push([outcome, model = job.model] { ViewModel::show(*outcome, model); });
    // As the run answers 0 once processing passed, a failed run still
    // refreshes the workspace.
    if (outcome->verdict.result == 0) {
      bind_mainsys(*exec);
      tb4::workspace.tree.update_step1();
      tasks::push([this] {
        if (show_badge) show_badge();
      });
    }
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Error in the simulation: {:s}", e.what());
  } catch (...) {
    trenka::log::write(trenka::log::error, "Unknown error in the simulation");
  }
  // The copies go before the job stops counting, so shut-down never finds them.
  job.meta.reset();
  try {
    tasks::push([this] { running = false; });
  } catch (...) {
    running = false;
  }
  if (job.done) job.done();
}

}  // namespace selkar::tb3
