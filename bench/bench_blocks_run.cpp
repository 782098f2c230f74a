// A simulation of a 100-block model (sources, math, stateful kinds and an
// enabled subsystem) over 10^5 steps through the block library. Prints the
// time per block-step against its bound on stderr, and beside it the time
// per step of the C generated from the same model (compiled with gcc -O2),
// as a ratio that is only reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "blocks/blocks.h"
#include "blocks/exec_model.h"

namespace {

// Kept as a double because it serves as the end time and in main's per-step divisions; the
// harness's literal 100000 must match it for the ratio to compare like with like.
constexpr double k_steps = 1e5;
// Microseconds per block-step; going over it only adds ABOVE BOUND to the printed line.
constexpr double k_bound_us = 0.5;
constexpr std::uint64_t k_blocks = 100;

// Assembles a model: add gives ids in order from 1, so a block's id is its place in the build
// order.
struct model_t {
  std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
  std::shared_ptr<trenka::PropertiesModel> props = std::make_shared<trenka::PropertiesModel>();
  std::uint64_t next = 1;

  std::uint64_t add(const char* type, std::uint64_t parent,
                    const std::vector<std::pair<const char*, var_t>>& properties = {},
                    std::uint64_t n_in = 0) {
    auto p = std::make_shared<trenka::PropertiesBlock>();
    p->id = next++;
    p->parent = parent;
    p->n_in = n_in;
    for (const auto& [key, value] : properties) p->properties[key].value = value;
    meta->insert_block(trenka::factory::create(type, p));
    return p->id;
  }
  // The target port comes third here but goes fourth to insert_link, so link(square, sub, -1)
  // passes -1 as insert_link's fourth argument.
  void link(std::uint64_t from, std::uint64_t to, std::int16_t to_port = 0,
            std::int16_t from_port = 0) {
    props->insert_link(from, to, from_port, to_port, "");
  }
};

// Repeats a chain of sources, math and stateful blocks, with an enabled
// subsystem in the middle, until the model has 100 blocks.
model_t make_model() {
  model_t m;
  m.meta->set_properties(m.props);
  // End time 99999; run_model accepts only a series of exactly 10^5 values.
  m.props->set("tf", var_t(k_steps - 1.0));
  m.meta->insert_block(trenka::factory::create("subsys"));
  const auto square = m.add("squarewave", 0,
                            {{"timeOn", var_t("3")},
                             {"timeOff", var_t("2")},
                             {"valueOn", var_t("1")},
                             {"valueOff", var_t("0")}});
  const auto sub = m.add("subsys", 0);
  const auto enable = m.add("enable", sub);
  m.link(square, sub, -1);
  const auto in = m.add("inport", sub, {{"portNumber", var_t(0)}});
  const auto gain = m.add("poly1st", sub, {{"coeffA", var_t("2")}, {"coeffB", var_t("1")}});
  const auto out = m.add("outport", sub, {{"portNumber", var_t(0)}});
  m.link(in, gain);
  m.link(gain, out);
  (void)enable;
  const auto time = m.add("time", 0);
  m.link(time, sub);
  std::uint64_t last = sub;
  // Ids 1 to 7 are taken above, so next starts at 8. Each round adds nine blocks, so rounds
  // starting at 8, 17, ..., 89 leave next at 98, and 98 > 92 ends the loop.
  while (m.next <= k_blocks - 8) {
    const auto sine = m.add("sinewave", 0, {{"frequency", var_t("0.01")}, {"phase", var_t("0")}});
    const auto noise =
        m.add("random", 0, {{"min", var_t("-1")}, {"max", var_t("1")}, {"seed", var_t("7")}});
    const auto sum = m.add("add", 0, {}, 3);
    m.link(sine, sum, 0);
    m.link(noise, sum, 1);
    m.link(last, sum, 2);
    const auto held = m.add("memory", 0);
    m.link(sum, held);
    const auto diff = m.add("delta", 0);
    m.link(held, diff);
    const auto high =
        m.add("hysteresis", 0, {{"valueOn", var_t("0.5")}, {"valueOff", var_t("-0.5")}});
    m.link(diff, high);
    const auto shaped = m.add("abs", 0);
    m.link(high, shaped);
    const auto top = m.add("max", 0);
    m.link(sum, top);
    last = m.add("multiply", 0, {}, 2);
    m.link(shaped, last, 0);
    m.link(top, last, 1);
  }
  // Two sin blocks take ids 98 and 99, so the sink added below gets id 100 and next ends at 101.
  while (m.next < k_blocks) {
    const auto s = m.add("sin", 0);
    m.link(last, s);
    last = s;
  }
  const auto sink = m.add("to_workspace", 0);
  m.link(last, sink);
  return m;
}

// The best time of the simulation alone, and the blocks it ran.
double best_run_seconds = 1e300;
double blocks_run = 0.0;

// Builds a fresh model on each call and times only exec->run, not make_model or build.
bool run_model() {
  model_t m = make_model();
  auto exec = trenka::create_empty_exec_model();
  exec->set_properties(m.props);
  if (m.meta->build(exec.get()) != 0) return false;
  const auto t0 = std::chrono::steady_clock::now();
  if (exec->run() != 0) return false;
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  // The minimum is kept across calls, so main reports the fastest run.
  best_run_seconds = std::min(best_run_seconds, dt.count());
  // Every block but the root and the subsystem runs each step.
  const auto blocks = static_cast<double>(m.meta->end() - m.meta->begin()) - 2.0;
  blocks_run = blocks;
  // m.next - 1 is the id of the last block added, the to_workspace sink.
  const auto* series = dynamic_cast<trenka::ExecModel&>(*exec).series(m.next - 1);
  return series != nullptr && series->v.size() == static_cast<std::size_t>(k_steps) && blocks > 0;
}

// The +1 keeps both arrays non-empty when the model has no inputs or outputs, which C requires.
// Summing out[0] and printing the sum keeps the outputs in use.
constexpr const char* k_timing_harness = R"(#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <time.h>
#include "mainsys.h"
int main(void) {
  static mainsys_state s;
  double in[MAINSYS_INPUTS + 1] = {0};
  double out[MAINSYS_OUTPUTS + 1];
  double sum = 0.0;
  long k;
  struct timespec a, b;
  mainsys_init(&s);
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (k = 0; k < 100000; ++k) {
    mainsys_step(&s, (double)k, in, out);
    sum += out[0];
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%.9f %g\n", (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) * 1e-9, sum);
  return 0;
}
)";

// Seconds of 10^5 steps of the generated C, the best of three; negative when
// it could not be generated, built or run.
double generated_seconds() {
  namespace fs = std::filesystem;
  // Removing the folder first keeps files from an earlier run out of the build.
  const fs::path dir = fs::temp_directory_path() / "bench_blocks_codegen";
  fs::remove_all(dir);
  fs::create_directories(dir);
  model_t m = make_model();
  double best = -1.0;
  if (coder_c::generate_code(dir.string(), m.meta.get()) == 0) {
    std::ofstream(dir / "timing.c") << k_timing_harness;
    // The single quotes keep the temp path as one shell word when it holds spaces.
    const std::string q = "'" + dir.string() + "'";
    const std::string build =
        "gcc -std=c99 -O2 -o " + q + "/timing " + q + "/timing.c " + q + "/mainsys.c -lm";
    if (std::system(build.c_str()) == 0) {
      for (int round = 0; round < 3; ++round) {
        FILE* pipe = popen((q + "/timing").c_str(), "r");
        double seconds = -1.0;
        double sum = 0.0;
        if (pipe != nullptr) {
          // A round counts only when both numbers are read; otherwise its seconds stay negative
          // and the check below ignores it.
          if (std::fscanf(pipe, "%lf %lf", &seconds, &sum) != 2) seconds = -1.0;
          pclose(pipe);
        }
        if (seconds > 0.0 && (best < 0.0 || seconds < best)) best = seconds;
      }
    }
  }
  // Reached whether or not generation, the build or the runs succeeded.
  fs::remove_all(dir);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = ombrix::bench::run(
      argc, argv,
      {
          {"blocks_run.100x10^5", 3, [](const std::string&) { return run_model(); }},
      });
  // Runs only when the benchmark passed and a run recorded its block count.
  if (rc == 0 && blocks_run > 0.0) {
    // Example: a best run of 1.98 s over 99 blocks and 10^5 steps gives 1.98 / 9.9e6 * 1e6 = 0.2
    // us per block-step.
    const double us = best_run_seconds / (blocks_run * k_steps) * 1e6;
    std::fprintf(stderr, "blocks_run: %.3f us per block-step (bound %.1f us)%s\n", us, k_bound_us,
                 us > k_bound_us ? " ABOVE BOUND" : "");
    const double generated = generated_seconds();
    if (generated > 0.0) {
      // Both times are microseconds per step, so a ratio above 1 means the generated C steps
      // faster; a simulator step of 5 us against 0.5 us gives 10.
      const double sim_step = best_run_seconds / k_steps * 1e6;
      const double gen_step = generated / k_steps * 1e6;
      std::fprintf(stderr,
                   "blocks_codegen: generated C %.3f us per step, simulator %.3f us per step "
                   "(ratio %.2f)\n",
                   gen_step, sim_step, sim_step / gen_step);
    } else {
      std::fprintf(stderr, "blocks_codegen: the generated C could not be built or run\n");
    }
  }
  return rc;
}
