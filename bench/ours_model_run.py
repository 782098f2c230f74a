"""Our figures: ombrix.Model.run of one model at 10^4, 10^5 and 10^6 fixed
steps, beside the same model as a plain Python loop and as its generated C
compiled with gcc -O2, each a baseline of its own. The model: a sine through
a gain, summed with a constant, recorded; and a first-order filter of that
sum (memory, subtract, gain, add), recorded. Every run's samples are compared
with the loop's and the C's before anything is timed; a figure whose samples
differ fails. ns per step of each is printed on stderr. And a replay: a
1 kHz log of 10^6 samples at Unix time played by from_workspace from its
first stamp into a recorded first-order filter and recorded itself, beside a
recorded square wave; its samples are checked (step k plays sample k, pulses
of 5 steps) before it is timed."""
import math
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

from peer import import_ombrix, peak_rss_kib, run

SIZES = {"1e4": 10_000, "1e5": 100_000, "1e6": 1_000_000}
TS = 0.001
FREQUENCY = 1.0
GAIN = 2.0
OFFSET = 0.5
ALPHA = 0.1
REPLAY_SAMPLES = 1_000_000
REPLAY_FIRST_NS = 1_714_989_600_347_000_000  # 2024-05-06 10:00:00.347
REPLAY_PERIOD_NS = 1_000_000

C_HARNESS = r"""#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include "mainsys.h"
int main(int argc, char** argv) {
  static mainsys_state s;
  long n = atol(argv[1]), k;
  double ts = atof(argv[2]);
  double in[MAINSYS_INPUTS + 1] = {0};
  double out[MAINSYS_OUTPUTS + 1];
  double* rec = malloc(sizeof(double) * (size_t)n * MAINSYS_OUTPUTS);
  double best = 1e300;
  int round, j;
  for (round = 0; round < 5; ++round) {
    struct timespec a, b;
    double seconds;
    mainsys_init(&s);
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (k = 0; k < n; ++k) {
      mainsys_step(&s, (double)k * ts, in, out);
      for (j = 0; j < MAINSYS_OUTPUTS; ++j) rec[(size_t)j * (size_t)n + (size_t)k] = out[j];
    }
    clock_gettime(CLOCK_MONOTONIC, &b);
    seconds = (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) * 1e-9;
    if (seconds < best) best = seconds;
  }
  fwrite(rec, sizeof(double), (size_t)n * MAINSYS_OUTPUTS, stdout);
  fprintf(stderr, "%.9f\n", best);
  free(rec);
  return 0;
}
"""


def add_low_pass(m, source):
    """A first-order filter of `source` (memory, subtract, gain, add),
    recorded as f."""
    held = m.create("memory")
    diff = m.create("subtract", inportCount=2)
    step = m.create("poly1st", coeffA=ALPHA, coeffB=0.0)
    filtered = m.create("add", inportCount=2)
    f = m.create("to_workspace", name="f")
    for a, b, port in [(source, diff, 0), (held, diff, 1), (diff, step, 0), (held, filtered, 0), (step, filtered, 1),
                       (filtered, held, 0), (filtered, f, 0)]:
        m.link(a, b, 0, port)


def make_model(om, steps):
    m = om.Model()
    sine = m.create("sinewave", frequency=FREQUENCY, phase=0.0)
    gain = m.create("poly1st", coeffA=GAIN, coeffB=0.0)
    const = m.create("constant", expression=OFFSET)
    total = m.create("add", inportCount=2)
    y = m.create("to_workspace", name="y")
    for a, b, port in [(sine, gain, 0), (gain, total, 0), (const, total, 1), (total, y, 0)]:
        m.link(a, b, 0, port)
    add_low_pass(m, total)
    m.set(ti=0.0, tf=(steps - 1) * TS, ts=TS)
    return m


def replay_model(om):
    """The replay model and the values of its log."""
    ns = REPLAY_FIRST_NS + np.arange(REPLAY_SAMPLES, dtype=np.int64) * REPLAY_PERIOD_NS
    x = (ns // 10**9).astype(float) + (ns % 10**9) / 1e9
    v = np.sin(np.arange(REPLAY_SAMPLES) * 0.01) * 3.0
    log = om.TimeSeries()
    log.xdata = om.Array(x.tolist())
    log.ydata = om.Array(v.tolist())
    m = om.Model()
    source = m.create("from_workspace", obj=log)
    m.link(source, m.create("to_workspace", name="y"), 0, 0)
    add_low_pass(m, source)
    wave = m.create("squarewave", timeOn=0.005, timeOff=0.005, valueOn=1.0, valueOff=0.0)
    m.link(wave, m.create("to_workspace", name="w"), 0, 0)
    m.set(ti=float(x[0]), tf=float(x[-1]), ts=REPLAY_PERIOD_NS / 1e9)
    return m, v


def python_loop(steps):
    """The model as a plain Python loop: (y, f)."""
    y, f = [], []
    held = 0.0
    sin, pi = math.sin, math.pi
    for k in range(steps):
        t = k * TS
        total = GAIN * sin(2.0 * pi * FREQUENCY * t + 0.0 * pi / 180.0) + 0.0 + OFFSET
        y.append(total)
        out = held + (ALPHA * (total - held) + 0.0)
        f.append(out)
        held = out
    return y, f


def generated_c(om, steps, folder):
    """The generated C's seconds for the steps (best of 5) and its (y, f)."""
    make_model(om, steps).codegen("c", str(folder))
    (folder / "harness.c").write_text(C_HARNESS)
    program = folder / "harness"
    subprocess.run(["gcc", "-std=c99", "-O2", "-o", str(program), str(folder / "harness.c"),
                    str(folder / "mainsys.c"), "-lm"], check=True)
    out = subprocess.run([str(program), str(steps), repr(TS)], check=True, capture_output=True)
    rows = np.frombuffer(out.stdout, dtype=np.float64).reshape(-1, steps)
    return float(out.stderr.decode().split()[0]), rows


def samples(result):
    return np.array(result.y.ydata.to_list()), np.array(result.f.ydata.to_list())


def same(a, b):
    return len(a) == len(b) and np.allclose(a, b, rtol=1e-12, atol=1e-12)


def figures():
    state = {}

    def setup(data):
        if not state:
            state["om"] = import_ombrix(data)
            state["models"] = {label: make_model(state["om"], n) for label, n in SIZES.items()}
            state["c"] = {}
            with tempfile.TemporaryDirectory() as tmp:
                for label, n in SIZES.items():
                    folder = pathlib.Path(tmp) / label
                    folder.mkdir()
                    state["c"][label] = generated_c(state["om"], n, folder)
        return state

    def model_run(label):
        # The first, untimed call checks the samples; the timed ones run alone.
        def body(data):
            s = setup(data)
            result = s["models"][label].run()
            if state.get(f"checked_{label}"):
                return result is not None
            y, f = samples(result)
            loop_y, loop_f = python_loop(SIZES[label])
            c_rows = s["c"][label][1]
            # The outputs of the generated C are in the model's order of recording.
            c_ok = any(same(y, c_rows[i]) and same(f, c_rows[j]) for i in range(len(c_rows))
                       for j in range(len(c_rows)) if i != j)
            if not (same(y, loop_y) and same(f, loop_f) and c_ok):
                return False
            state[f"checked_{label}"] = True
            return len(y) == SIZES[label]

        return body

    def loop(label):
        return lambda data: len(python_loop(SIZES[label])[0]) == SIZES[label]

    def replay(data):
        s = setup(data)
        if "replay" not in s:
            s["replay"] = replay_model(s["om"])
        m, v = s["replay"]
        result = m.run()
        if state.get("checked_replay"):
            return result is not None
        y = np.array(result.y.ydata.to_list())
        w = np.array(result.w.ydata.to_list())
        state["checked_replay"] = True
        return np.array_equal(y, v) and np.array_equal(w, (np.arange(len(w)) % 10 < 5).astype(float))

    out = {"model_replay_1e6": (3, replay)}
    for label in SIZES:
        repeats = 5 if SIZES[label] < 1_000_000 else 3
        out[f"model_run_{label}"] = (repeats, model_run(label))
        out[f"model_run_{label}/python_loop"] = (repeats, loop(label))
        out[f"model_run_vs_c_{label}"] = (repeats, model_run(label))
    return out, setup


def main():
    listed, setup = figures()
    c_rows = [f"model_run_vs_c_{label}/generated_c" for label in SIZES]
    if len(sys.argv) == 3 and sys.argv[2] == "--list":
        print("\n".join(list(listed) + c_rows))
        return 0
    if len(sys.argv) == 3 and sys.argv[2] in c_rows:
        # The harness times its own loop (best of 5), as Model.run's figure
        # times run() alone.
        label = sys.argv[2].split("/")[0].rsplit("_", 1)[1]
        print(f"{sys.argv[2]}\t{setup(sys.argv[1])['c'][label][0]:.6f}\t{peak_rss_kib()}", flush=True)
        return 0
    if len(sys.argv) == 3 and sys.argv[2] == "--summary":
        # ns per step of each, for reading by eye.
        state = setup(sys.argv[1])
        for label, n in SIZES.items():
            if listed[f"model_run_{label}"][1](sys.argv[1]) is False:
                print(f"{label}: results differ", file=sys.stderr)
                return 1
            best_run = min(timed(lambda: state["models"][label].run()) for _ in range(5))
            best_loop = min(timed(lambda: python_loop(n)) for _ in range(3))
            c = state["c"][label][0]
            print(f"model_run {label}: Model.run {best_run / n * 1e9:.1f} ns/step, Python loop "
                  f"{best_loop / n * 1e9:.1f} ns/step, generated C {c / n * 1e9:.1f} ns/step; "
                  f"run/C {best_run / c:.2f}, run/loop {best_run / best_loop:.2f}")
        return 0
    return run(listed)


def timed(body):
    t0 = time.perf_counter()
    body()
    return time.perf_counter() - t0


if __name__ == "__main__":
    sys.exit(main())
