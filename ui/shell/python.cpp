/*
 * Runs Python work for the window. User actions become Python statements queued as jobs, and each
 * job counts as running from the moment it is queued until it ends; its thread is named, and its
 * errors are only logged. Text jobs can note when an open rebinds a variable to another file's
 * Container. Exports run directly on the calling thread and report to the status bar. A real-time
 * run creates a Container from a plugin, waits for the source to come online, then reads it each
 * period and hands chart updates to the main thread.
 */
#include "ui/shell/python.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/python/host.h"
#include "base/python/script_text.h"
#include "base/services/config.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/str.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "ui/shell/app_window.h"
#include "ui/shell/job_queue.h"
#include "ui/shell/python_identifier.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4_class.h"
#include "ui/workspace/tree_node.h"

namespace selkar {
namespace {

// In job_thread_name, names longer than this drop the "ombrix " prefix.
constexpr std::size_t thread_name_bytes = 15;
constexpr std::int64_t realtime_wait_ns = 5'000'000'000;
constexpr std::chrono::milliseconds realtime_poll{100};
// The charts' global time while a real-time source runs: the newest sample.
constexpr double realtime_global_time = 1.7976931348623157e308;
// Stands for a run that never happened because no host exists; run_export counts any nonzero code
// as a failure.
constexpr std::uint8_t no_interpreter = 255;

// Ends a job's running-jobs count when it goes out of scope, however the job ends.
class job_guard_t {
 public:
  explicit job_guard_t(std::function<void()> done) : done_(std::move(done)) {}
  ~job_guard_t() {
    if (done_) done_();
  }
  job_guard_t(const job_guard_t&) = delete;
  job_guard_t& operator=(const job_guard_t&) = delete;

 private:
  std::function<void()> done_;
};

// A job body never lets an exception end the process.
template <typename Body>
void guarded(std::string_view job, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Error in Python job '{:s}': {:s}", job, e.what());
  } catch (...) {
    trenka::log::write_format(trenka::log::error, "Unknown error in Python job '{:s}'", job);
  }
}

job_queue_t& user_jobs() {
  static job_queue_t queue;
  return queue;
}

// Queues `body` behind the user jobs before it, counted as a running job from
// now on until it ends or is dropped: the spinner shows queued jobs too.
void start_job(std::function<void()> body) {
  // The job is counted before it is queued; if the push throws, the count is ended here and the
  // exception passes on, so the spinner never sticks.
  std::function<void()> done = Status::push_processing();
  try {
    user_jobs().push({std::move(body), done});
  } catch (...) {
    done();
    throw;
  }
}

// Binds the Container to a variable named after the file's stem, which is the same name open_file
// and merge_files pass as `rebinds`.
std::string open_statement(const std::filesystem::path& file) {
  return trenka::format("{:s} = ombrix.Container(path={:s})", python_identifier(file.stem().string()),
                        python::python_literal(file.string()));
}

std::string merge_statement(const std::filesystem::path& file) {
  return trenka::format("ombrix.merge(path={:s})", python::python_literal(file.string()));
}

// The first source file of the Container bound to `name`; empty when the name
// holds no Container. The list is rebuilt first: a job just before may have
// bound the name.
std::string container_path(python::IPythonWrap& wrap, const std::string& name) {
  const tb4::host_lock_t lock(&wrap);
  wrap.update();
  const auto object = wrap.find_by_name(name.c_str());
  if (object == nullptr) return {};
  const char* type = object->get_type_name();
  // Any other type, or none, counts as not a Container and gives an empty path.
  if (type == nullptr || std::string_view(type) != "Container") return {};
  const std::vector<std::string> paths = object->call_get_path();
  return paths.empty() ? std::string() : paths.front();
}

// A text job. `rebinds` names the variable an open statement binds: when it
// held another file's Container, one console line says which file it holds now.
void start_text_job(std::string text, bool record, std::string rebinds) {
  // The text and the name are moved into the job, which runs after the jobs queued before it.
  start_job([text = std::move(text), record, rebinds = std::move(rebinds)] {
    // fetch_add returns the old count, so the first text job's thread is named "ombrix Text-1".
    trenka::sys::set_thread_name(job_thread_name("Text", Python::text_jobs.fetch_add(1) + 1));
    guarded("process_text", [&] {
      if (python::IPythonWrap* wrap = Python::host(); wrap != nullptr) {
        // held is read before the run and holds after it; the console line appears only when both
        // are non-empty and differ, so a first open that binds a fresh name prints nothing.
        const std::string held = rebinds.empty() ? std::string() : container_path(*wrap, rebinds);
        // A run_text result of 0 means the statement ran; with any other result, no rebind is
        // reported.
        const bool ran = wrap->run_text(text, record) == 0;
        if (ran && !held.empty()) {
          const std::string holds = container_path(*wrap, rebinds);
          if (!holds.empty() && holds != held) {
            Python::append_stdout(
                trenka::format("Variable '{:s}' now holds '{:s}' (it held '{:s}')\n", rebinds, holds, held));
          }
        }
      }
      // The tree is refreshed after every job that did not throw, even when there is no host.
      tb4::workspace.tree.update_step1();
    });
  });
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// src is pasted in as Python source, not quoted, since it names the data to export; the statement
// runs on the calling thread, not as a queued job.
void run_export(const std::filesystem::path& path, double step, double tini, double tend, std::string_view src) {
  const std::string statement =
      trenka::format("ombrix.export_to_file(path={:s}, delimiter='\\t', step={:s}, tini={:s}, tend={:s}, src={:s})",
                     python::python_literal(path.string()), python::python_number(step), python::python_number(tini),
                     python::python_number(tend), src);
  python::IPythonWrap* host = Python::host();
  const std::uint8_t code = host != nullptr ? host->run_text(statement, false) : no_interpreter;
  if (code != 0) {
    Status::show_text_fail("Failure while exporting to file.");
  } else {
    Status::show_text_done("Data exported to '" + trenka::str::valid_utf8(path.string()) + "'.");
  }
}

// With no Container, or one without a main name, the extension itself becomes the base, giving
// "pdf <time>.pdf".
std::filesystem::path suggest_name(std::string_view fallback) {
  python::IPythonWrap* host = Python::host();
  const std::shared_ptr<python::IPythonWrapObject> container = host != nullptr ? host->find_container() : nullptr;
  std::string base = container != nullptr ? std::string(container->get_main_name()) : std::string();
  if (base.empty()) base = fallback;
  return trenka::format("{:s} {:s}.{:s}", base, trenka::utc::now_as_str_03(), fallback);
}

std::shared_ptr<python::IPythonWrapObject> find_object(python::IPythonWrap& host, const std::string& name) {
  return host.find_by_name(name.c_str());
}

}  // namespace

// "ombrix Text-3" fits in 15 bytes; "ombrix Text-12345" is 17 bytes, so it becomes "Text-12345".
std::string job_thread_name(std::string_view kind, int n) {
  std::string name = trenka::format("ombrix {:s}-{:d}", kind, n);
  if (name.size() > thread_name_bytes) name = trenka::format("{:s}-{:d}", kind, n);
  return name;
}

python::IPythonWrap* Python::host() { return host_override != nullptr ? host_override : python::wrap(); }

// Failures are logged and written to the console's error text, and nothing is thrown from here.
void Python::initialize() {
  trace_t trace("initialize");
  try {
    python::IPythonWrap* wrap = host();
    if (wrap == nullptr) throw std::runtime_error("The Python host is not available");
    wrap->initialize_full();
    wrap->set_callback_stderr([](std::string text) { write_stderr(std::move(text)); });
    wrap->set_callback_stdout([](std::string text) { append_stdout(std::move(text)); });
  } catch (const std::exception& e) {
    trenka::log::write(trenka::log::error, e.what());
    write_stderr(std::string(e.what()) + "\n");
  }
}

void Python::append_stdout(std::string text) {
  text = without_cr(std::move(text));
  if (text.empty()) return;
  tb4::workspace.append_stdout(text);
}

void Python::write_stderr(std::string text) {
  text = without_cr(std::move(text));
  if (text.empty()) return;
  tb4::workspace.append_stderr(text);
}

void Python::process_file(const std::filesystem::path& file) {
  start_job([file] {
    trenka::sys::set_thread_name(job_thread_name("File", file_jobs.fetch_add(1) + 1));
    guarded("process_file", [&] {
      // The recent list is updated when the job runs, even if the run then fails.
      trenka::config::push_recent(file.string(), recent_t::script);
      if (python::IPythonWrap* wrap = host(); wrap != nullptr) wrap->run_file(file.string());
      tb4::workspace.tree.update_step1();
    });
  });
}

void Python::process_text(std::string_view text, bool record) { start_text_job(std::string(text), record, {}); }

std::size_t Python::drop_queued_jobs() { return user_jobs().drop_pending(); }

void Python::open_file(const std::filesystem::path& file) {
  trace_method_t trace("Python", "open_file");
  log_debug("Opening file '{:s}'", file.string());
  // Added to the recent list on the calling thread, before the job is queued.
  trenka::config::push_recent(file.string(), recent_t::data);
  start_text_job(open_statement(file), true, python_identifier(file.stem().string()));
}

void Python::merge_file(const std::filesystem::path& file) {
  trace_method_t trace("Python", "merge_file");
  trenka::config::push_recent(file.string(), recent_t::data);
  process_text(merge_statement(file), true);
}

// All the files go into one job, one statement per line, so they run in order with no other job
// between them; an empty list queues nothing.
void Python::merge_files(const std::vector<std::filesystem::path>& files, bool open_first) {
  trace_method_t trace("Python", "merge_files");
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i) {
    trenka::config::push_recent(files[i].string(), recent_t::data);
    if (i == 0 && open_first) log_debug("Opening file '{:s}'", files[i].string());
    text += (i == 0 && open_first ? open_statement(files[i]) : merge_statement(files[i])) + "\n";
  }
  if (text.empty()) return;
  // Only an open binds a variable, so without open_first no rebind check is made.
  start_text_job(std::move(text), true, open_first ? python_identifier(files.front().stem().string()) : std::string());
}

void Python::open_clipboard() {
  trace_method_t trace("Python", "open_clipboard");
  process_text(trenka::format("clipboard_{:s} = ombrix.create_from_clipboard()", trenka::utc::now_as_str_02()), true);
}

void Python::close_all() {
  trace_method_t trace("Python", "close_all");
  python::IPythonWrap* wrap = host();
  if (wrap == nullptr) return;
  std::vector<std::string> names;
  // The GIL is held only while the objects are listed, and it is released on any exception before
  // that exception passes on.
  wrap->gil_ensure();
  try {
    for (const auto& object : wrap->objects()) {
      const std::string_view type = object->get_type_name();
      if (type == "Container" || type == "Result") names.emplace_back(object->get_name());
    }
  } catch (...) {
    wrap->gil_release();
    throw;
  }
  wrap->gil_release();
  // Each deletion is its own queued job, not recorded, and runs after any job already queued.
  for (const auto& name : names) {
    // A key that is no plain name (set through globals()) is removed through
    // the workspace dictionary, never pasted as code.
    process_text(is_plain_name(name) ? "del " + name : "del globals()[" + python::python_literal(name) + "]", false);
  }
}

void Python::export_container(const std::filesystem::path& path, double step, double tini, double tend,
                              std::string_view src) {
  trace_t trace("export_container");
  run_export(path, step, tini, tend, src);
}

void Python::export_timeseries(const std::filesystem::path& path, double step, double tini, double tend,
                               const std::vector<std::string>& names, const std::vector<std::string>& texts) {
  trace_t trace("export_timeseries");
  if (names.empty()) {
    Status::show_text_fail("No data was selected for export.");
    return;
  }
  if (texts.size() != names.size()) {
    throw std::invalid_argument(trenka::format("Export of {:d} series with {:d} column texts",
                                               static_cast<int>(names.size()), static_cast<int>(texts.size())));
  }
  // Names go in raw as Python expressions and texts go in as literals: names {"a", "b"} give
  // "[(a,<literal>),(b,<literal>)]" once the last comma is replaced.
  std::string src = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    src += "(" + names[i] + "," + python::python_literal(texts[i]) + "),";
  }
  // names is non-empty here, so the last character is always a trailing comma.
  src.back() = ']';
  run_export(path, step, tini, tend, src);
}

std::filesystem::path Python::suggest_pdf_name() { return suggest_name("pdf"); }

std::filesystem::path Python::suggest_png_name() { return suggest_name("png"); }

// online reads realtime_online, the clock is the steady clock in nanoseconds, and sleep blocks the
// calling thread.
Python::realtime_env_t Python::default_realtime_env() {
  return {[] { return realtime_online.load(std::memory_order_relaxed); },
          [] {
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                 .count());
          },
          [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
}

void Python::run_realtime(const realtime_job_t& job) { run_realtime(job, default_realtime_env()); }

// Runs on the calling thread, named "ombrix Real-Time", and every error is logged by guarded
// rather than thrown.
void Python::run_realtime(const realtime_job_t& job, const realtime_env_t& env) {
  trenka::sys::set_thread_name("ombrix Real-Time");
  guarded("run_realtime", [&] {
    python::IPythonWrap* wrap = host();
    if (wrap == nullptr) return;
    const std::string name =
        trenka::format("{:s}_{:s}", python_identifier(job.path.stem().string()), trenka::utc::now_as_str_02());
    wrap->run_text(trenka::format("{:s} = ombrix.Container(plugin={:s}, realtime=True, samples={:d})", name,
                                  python::python_literal(job.path.string()), job.samples),
                   true);
    tb4::workspace.tree.update_step1();
    // Looked up once, right after creation; a failed creation leaves it null, but the wait below
    // still runs first.
    const std::shared_ptr<python::IPythonWrapObject> object = find_object(*wrap, name);

    const std::int64_t start = env.now_ns();
    // Polls every 100 ms; if the source is not online within five seconds, the run ends without
    // starting.
    while (!env.online()) {
      if (env.now_ns() - start >= realtime_wait_ns) return;
      env.sleep(realtime_poll);
    }
    if (object == nullptr) return;
    tasks::push([] { tb4::global_time = realtime_global_time; });
    object->call_rt_start();

    while (env.online()) {
      // Deleting the variable, for example through close_all, ends the run without call_rt_stop.
      if (find_object(*wrap, name) == nullptr) return;
      // Lives for the whole loop body, sleep included, so the spinner stays on for every period
      // while the source is read.
      job_guard_t guard(Status::push_processing());
      object->call_rt_read();
      // The time bar and the charts belong to the main thread.
      tasks::push([] {
        tb4::workspace.cronos.calculate_limits(false);
        tb4::workspace.cronos.sync();
        tb4::workspace.reset();
      });
      // period_ms sets the gap after each read, on top of the time the read itself takes.
      env.sleep(std::chrono::milliseconds(job.period_ms));
    }
    // Reached when the source goes offline; the stop is sent only if the variable is still bound.
    if (const auto again = find_object(*wrap, name); again != nullptr) again->call_rt_stop();
  });
}

}  // namespace selkar
