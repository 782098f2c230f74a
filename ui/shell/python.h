#pragma once
// The window's only road to the data: short Python statements handed to the
// interpreter host, almost always on a job thread of their own so the window
// stays responsive.
//
//   open_file / merge_file / open_clipboard / close_all -> process_text
//   process_text, process_file -> the user-job queue (job_queue.h): one job
//                                 at a time, in order: run -> tree rebuild -> guard
//   open_file: a variable that held another file's Container is named in the console
//   export_* -> run_text on the calling thread -> status bar
//   run_realtime (its own thread) -> poll, read, UI steps posted to the frame
//
// Every text and path reaches a statement as an escaped literal
// (python::python_literal), every number shortest round-trip and every
// variable name through python_identifier, so no file name can end a
// statement early or run code.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace python {
class IPythonWrap;
}

namespace selkar {

class Python {
 public:
  // Filled by the real-time connection dialog.
  struct realtime_job_t {
    std::filesystem::path path;  // the plug-in
    int samples = 0;
    int period_ms = 0;  // refresh period
  };

  // What the real-time thread waits with: the online flag it polls, a
  // steady clock in nanoseconds and a sleep.
  struct realtime_env_t {
    std::function<bool()> online;
    std::function<std::int64_t()> now_ns;
    std::function<void(std::chrono::milliseconds)> sleep;
  };

  // Application mode, main thread: starts the interpreter and routes Python's
  // output to the console. A failure is logged and shown as error output; the
  // window then runs without Python.
  static void initialize();
  // The output callbacks (any thread running Python): carriage returns removed.
  static void append_stdout(std::string text);
  static void write_stderr(std::string text);

  // Run a Python file or text as a user job: behind the jobs queued before,
  // on the queue's worker thread, named for the job's kind and number.
  // std::system_error when no worker thread can be started.
  static void process_file(const std::filesystem::path& file);
  static void process_text(std::string_view text, bool record);
  // Shut-down: drops the user jobs not yet started; returns how many.
  static std::size_t drop_queued_jobs();

  static void open_file(const std::filesystem::path& file);
  static void merge_file(const std::filesystem::path& file);
  // Each file merged (the first opened when `open_first`) one after the other
  // in one recorded job, so no merge runs before the container it joins.
  static void merge_files(const std::vector<std::filesystem::path>& files, bool open_first);
  static void open_clipboard();
  // One "del" job per workspace object of type Container or Result.
  static void close_all();

  // Synchronous exports to a tab-delimited file; `src` and `names` are Python
  // expressions of the data, `texts` the column texts (one per name).
  static void export_container(const std::filesystem::path& path, double step, double tini, double tend,
                               std::string_view src);
  static void export_timeseries(const std::filesystem::path& path, double step, double tini, double tend,
                                const std::vector<std::string>& names, const std::vector<std::string>& texts);

  // Default file names of the page exports: "<container> <date time>.pdf"/".png".
  static std::filesystem::path suggest_pdf_name();
  static std::filesystem::path suggest_png_name();

  // The real-time reader; the body of its own thread.
  static void run_realtime(const realtime_job_t& job);
  static void run_realtime(const realtime_job_t& job, const realtime_env_t& env);
  // The main window's per-frame flag, the steady clock and a real sleep.
  static realtime_env_t default_realtime_env();

  // The interpreter host every call goes through: python::wrap(), or the one a
  // test installed here.
  static python::IPythonWrap* host();
  static inline python::IPythonWrap* host_override = nullptr;

  // Jobs started so far, per kind; the number names the job's thread.
  static inline std::atomic<int> file_jobs{0};
  static inline std::atomic<int> text_jobs{0};
};

// A thread name that keeps the job number within the 15 bytes the system
// keeps: "ombrix <kind>-<n>", or "<kind>-<n>" when that is too long.
std::string job_thread_name(std::string_view kind, int n);

}  // namespace selkar
