// The data tree over the real interpreter and module: rebuild on the worker
// and install on the main thread for a container of 1k, 10k and 50k series,
// the regex filter, pattern detection over 5k series and 20 quick filter
// keystrokes on 10k series. Each figure prints "<figure>\t<best seconds>\t<peak
// RSS KiB>" and, on stderr, its goal.
//   bench_tree <data> --list | <figure>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/python/host.h"
#include "base/services/app.h"
#include "bench/figure.h"
#include "ui/shell/python.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/tree.h"

namespace {

namespace tb4 = selkar::tb4;
using clock_type = std::chrono::steady_clock;
// rebuild_figure runs the loop repeats + 1 times and drops the first pass, so the best is taken
// over five timed passes.
constexpr int repeats = 5;
// About 16.7 ms; only the 10k install figure is held against it.
constexpr double frame_60hz = 1.0 / 60.0;

// The real host, counting its rebuilds (host update calls).
class CountingHost : public python::IPythonWrap {
 public:
  // Every call is passed straight to the wrapped host. Only update also counts. The host is held
  // by reference, so it must outlive this object; here it is the interpreter's own wrapper from
  // python::wrap().
  explicit CountingHost(python::IPythonWrap& host) : host_(host) {}
  // The pattern and keystroke figures subtract a load() taken before their work from one taken
  // after. It is atomic so increments and reads from different threads do not race.
  std::atomic<int> updates{0};

  int gil_ensure() override { return host_.gil_ensure(); }
  void gil_release() override { host_.gil_release(); }
  bool is_initialized() override { return host_.is_initialized(); }
  void initialize_full() override { host_.initialize_full(); }
  void import_modules() override { host_.import_modules(); }
  void set_callback_morvit(python::message_callback_t c) override { host_.set_callback_morvit(std::move(c)); }
  void set_callback_stderr(python::text_callback_t c) override { host_.set_callback_stderr(std::move(c)); }
  void set_callback_stdout(python::text_callback_t c) override { host_.set_callback_stdout(std::move(c)); }
  std::shared_ptr<python::IPythonWrapObject> find_by_id(std::uint64_t id) override { return host_.find_by_id(id); }
  std::shared_ptr<python::IPythonWrapObject> find_by_name(const char* name) override {
    return host_.find_by_name(name);
  }
  std::shared_ptr<python::IPythonWrapObject> find_container() override { return host_.find_container(); }
  python::wrap_list_t& objects() override { return host_.objects(); }
  std::int8_t update() override {
    // Counted before forwarding, so a call counts whatever the host's update returns.
    ++updates;
    return host_.update();
  }
  std::uint8_t assign(std::string_view n, double* d, std::uint64_t c) override { return host_.assign(n, d, c); }
  std::uint8_t set_attr(std::string_view n, std::string_view a, double* d, std::uint64_t c) override {
    return host_.set_attr(n, a, d, c);
  }
  std::int8_t set_attr(std::string_view n, std::string_view a, double v) override { return host_.set_attr(n, a, v); }
  std::uint8_t evaluate_list(std::string_view n, std::string_view e, var_t** v, std::int32_t* d) override {
    return host_.evaluate_list(n, e, v, d);
  }
  std::uint8_t evaluate(std::string_view n, std::string_view e, var_t& v) override { return host_.evaluate(n, e, v); }
  std::uint8_t run_assignment(std::string_view n, std::string_view e) override { return host_.run_assignment(n, e); }
  std::int8_t run_file(std::string_view p) override { return host_.run_file(p); }
  std::uint8_t run_text(std::string_view t, bool r) override { return host_.run_text(t, r); }
  void write_script(FILE* s, bool c) override { host_.write_script(s, c); }

 private:
  python::IPythonWrap& host_;
};

// Repeats until nothing is pending, so tasks queued while draining also run before it returns.
void drain() {
  while (selkar::tasks::pending() > 0) selkar::tasks::drain();
}

double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// A CSV of `series` columns and a few rows, opened as the container "c".
bool open_container(const std::string& data, int series) {
  // One file per series count, such as tree_10000.csv in the data folder. It is written only when
  // absent, so later runs reuse it as it stands.
  const auto path = std::filesystem::path(data) / ("tree_" + std::to_string(series) + ".csv");
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    // Semicolon-separated header "Time;s0;s1;…", then four rows. Each row holds time row * 0.1 and
    // cell (i + row) % 7; for example series 3 in row 2 holds 5.
    out << "Time";
    for (int i = 0; i < series; ++i) out << ";s" << i;
    out << "\n";
    for (int row = 0; row < 4; ++row) {
      out << row * 0.1;
      for (int i = 0; i < series; ++i) out << ";" << (i + row) % 7;
      out << "\n";
    }
  }
  const std::string text = "c = ombrix.Container(path=r'" + path.string() + "')";
  // run_text returns 0 on success; anything else makes the caller report a wrong result.
  return python::wrap()->run_text(text, false) == 0;
}

CountingHost& host() {
  // Initialised once, on the first call. It starts the app with a one-entry, null-terminated argv
  // naming the app binary in the build folder, then fully initialises the interpreter before
  // wrapping it.
  static CountingHost counting = [] {
    static std::string argv0 = std::string(OMBRIX_BIN_DIR) + "/ombrix_app";
    static char* argv[] = {argv0.data(), nullptr};
    trenka::init_app(1, argv);
    python::wrap()->initialize_full();
    return CountingHost(*python::wrap());
  }();
  // Set on every call, so each figure routes selkar::Python through the counting host.
  selkar::Python::host_override = &counting;
  return counting;
}

void print(const std::string& figure, double best, const std::string& goal) {
  // The same line format as the shared harness. The peak RSS covers the whole process, since this
  // program never resets it.
  std::printf("%s\t%.6f\t%ld\n", figure.c_str(), best, ombrix::bench::peak_rss_kib());
  std::fprintf(stderr, "%s: %.3f ms (%s)\n", figure.c_str(), best * 1e3, goal.c_str());
}

// Rebuild (worker part) or install (main-thread part), best of `repeats`.
bool rebuild_figure(const std::string& data, const std::string& figure, int series, bool install, bool regex) {
  // Called only for its side effects: first-use start-up and the host override.
  host();
  if (!open_container(data, series)) return false;
  tb4::Tree tree;
  // The regex figure publishes a non-exact filter before the timed loop, so every pass rebuilds
  // with it.
  if (regex) {
    tree.exact_match = false;
    tree.filter_text.text = "^s1.*9$ s";
    tree.publish_settings();
  }
  double best_rebuild = std::numeric_limits<double>::infinity();
  double best_install = best_rebuild;
  // Each pass times update_step1 as the rebuild and the drain that follows as the install.
  for (int i = 0; i < repeats + 1; ++i) {
    auto t0 = clock_type::now();
    tree.update_step1();
    const double rebuild = seconds_since(t0);
    t0 = clock_type::now();
    drain();
    const double installed = seconds_since(t0);
    if (i == 0) continue;
    best_rebuild = std::min(best_rebuild, rebuild);
    best_install = std::min(best_install, installed);
  }
  // Checked after the loop, against the last pass: fewer entries than series means a wrong result.
  if (tree.total < static_cast<std::uint64_t>(series)) return false;
  if (install) {
    print(figure, best_install, series == 10000 ? "goal: below one 60 Hz frame, 16.7 ms" : "install");
    // A missed goal is only noted; the figure still succeeds.
    if (series == 10000 && best_install >= frame_60hz) std::fprintf(stderr, "%s: goal missed\n", figure.c_str());
  } else {
    print(figure, best_rebuild, regex ? "regex filter on 10k series" : "goal: linear, 50k within 6x of 10k");
  }
  return true;
}

bool pattern_figure(const std::string& data) {
  CountingHost& counting = host();
  if (!open_container(data, 5000)) return false;
  tb4::Tree tree;
  tree.update_step1();
  drain();
  // The baseline is taken after the first build, so only the updates caused by the pattern job
  // count.
  const int before = counting.updates.load();
  auto record = std::make_unique<tb4::pattern_record_t>();
  record->root = tree.root;
  record->tree = &tree;
  // A time window wide enough to hold any sample time in the data.
  record->tini = -1e50;
  record->tend = 1e50;
  const auto t0 = clock_type::now();
  // pattern_job takes the record over. The elapsed time covers it and the tasks it queued, which
  // drain runs.
  tb4::Tree::pattern_job(std::move(record));
  drain();
  const double elapsed = seconds_since(t0);
  const int rebuilds = counting.updates.load() - before;
  print("tree.pattern.5k", elapsed, "rebuilds " + std::to_string(rebuilds) + ", one per 20 rows and the last");
  // Succeeds only if the job caused at least one update.
  return rebuilds > 0;
}

bool keystroke_figure(const std::string& data) {
  CountingHost& counting = host();
  if (!open_container(data, 10000)) return false;
  tb4::Tree tree;
  const std::string final_text = "s1234";
  tree.filter_text.text = final_text;
  tree.publish_settings();
  // A first build with the final filter records the count text to wait for. The filter is then
  // cleared and rebuilt, so the timed keystrokes start from an unfiltered tree.
  tree.update_step1();
  drain();
  const std::string expected = tree.count_text;
  tree.filter_text.text.clear();
  tree.publish_settings();
  tree.update_step1();
  drain();
  const int before = counting.updates.load();
  const auto t0 = clock_type::now();
  const std::string keys = "s1234 s1234 s1234 s1234";
  tree.filter_text.text.clear();
  for (int i = 0; i < 20; ++i) {
    // The first 19 keys type prefixes of length i % 5 + 1, for example i = 7 gives "s12"; the
    // twentieth is the final "s1234".
    tree.filter_text.text = i < 19 ? keys.substr(0, static_cast<std::size_t>(i % 5) + 1) : final_text;
    // No drain between keys, so the twenty notifications arrive back to back.
    tree.on_filter_text();
  }
  // After 120 s without the expected state the figure reports a wrong result.
  const auto until = t0 + std::chrono::seconds(120);
  // Waits until both the count text matches the recorded one and the filter text is the final one,
  // draining each millisecond.
  while (tree.count_text != expected || tree.filter_text.text != final_text) {
    drain();
    if (clock_type::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double elapsed = seconds_since(t0);
  // Elapsed is already taken. The extra 200 ms and drain only let late updates enter the rebuild
  // count.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  drain();
  const int rebuilds = counting.updates.load() - before;
  print("tree.keystrokes.10k", elapsed, "rebuilds " + std::to_string(rebuilds) + " for 20 keys, goal: a few");
  return true;
}

// Unlike the shared harness's figure_t, this one has no repeat count: each body times and prints
// itself.
struct figure_t {
  std::string name;
  std::function<bool(const std::string&)> body;
};

std::vector<figure_t> figures() {
  std::vector<figure_t> out;
  for (const int series : {1000, 10000, 50000}) {
    // The name suffix comes from series / 1000, for example 50000 gives "50k".
    const std::string k = std::to_string(series / 1000) + "k";
    out.push_back({"tree.rebuild." + k, [series, k](const std::string& d) {
                     return rebuild_figure(d, "tree.rebuild." + k, series, false, false);
                   }});
    out.push_back({"tree.install." + k, [series, k](const std::string& d) {
                     return rebuild_figure(d, "tree.install." + k, series, true, false);
                   }});
  }
  out.push_back(
      {"tree.regex.10k", [](const std::string& d) { return rebuild_figure(d, "tree.regex.10k", 10000, false, true); }});
  out.push_back({"tree.pattern.5k", pattern_figure});
  out.push_back({"tree.keystrokes.10k", keystroke_figure});
  return out;
}

}  // namespace

// Dispatches on its own rather than through bench::run, so there is no untimed first run and no
// peak-RSS reset.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <data folder> --list | <figure>\n", argv[0]);
    return 2;
  }
  const std::string data = argv[1], wanted = argv[2];
  for (const auto& figure : figures()) {
    if (wanted == "--list") {
      std::printf("%s\n", figure.name.c_str());
    } else if (figure.name == wanted) {
      if (!figure.body(data)) {
        std::fprintf(stderr, "%s: wrong result\n", wanted.c_str());
        return 1;
      }
      // _Exit skips static destructors and atexit handlers, so stdout is flushed by hand first.
      std::fflush(stdout);
      std::_Exit(0);  // the interpreter's detached job threads may still run
    }
  }
  // After the loop, --list succeeds; an unknown figure name gives 2.
  return wanted == "--list" ? 0 : 2;
}
