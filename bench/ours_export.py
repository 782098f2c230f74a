"""Our figures: ombrix.export_to_file of 50 series (10^5 samples each, uneven
times) on a grid of 10^5 rows to a tab-separated file, from 0 and with the
same times at Unix time. The throughput of the best run goes to standard
error. The module starts with HOME in the data folder."""
import pathlib
import sys

import numpy as np

from peer import import_ombrix, run

ROWS = 100_000
COLUMNS = 50
STEP = 1e-3
# The start of the Unix-time figure: 2024-05-06 10:00:00.347.
UNIX = 1_714_989_600.347


def figures():
    state = {}

    def setup(data, start):
        if not state:
            state.update(om=import_ombrix(data), src={}, out=pathlib.Path(data) / "export_bench.tsv",
                         best=float("inf"))
        if start not in state["src"]:
            ombrix = state["om"]
            rng = np.random.default_rng(7)
            src = []
            for i in range(COLUMNS):
                ts = ombrix.TimeSeries()
                ts.xdata = ombrix.Array((start + np.sort(rng.uniform(0.0, ROWS * STEP, ROWS))).tolist())
                ts.ydata = ombrix.Array((rng.standard_normal(ROWS) * 1e3).tolist())
                src.append((ts, f"s{i}"))
            state["src"][start] = src
        return state

    def export(start):
        def body(data):
            s = setup(data, start)
            import time

            t0 = time.perf_counter()
            s["om"].export_to_file(str(s["out"]), "\t", STEP, start, start + (ROWS - 1) * STEP, s["src"][start])
            s["best"] = min(s["best"], time.perf_counter() - t0)
            with open(s["out"], "rb") as f:
                return f.readline().startswith(b"Time\ts0\ts1")

        return body

    return {"export_1e5x50": (5, export(0.0)), "export_1e5x50_unix": (5, export(UNIX))}, state


if __name__ == "__main__":
    table, state = figures()
    code = run(table)
    if state and state["out"].exists():
        size = state["out"].stat().st_size
        print(f"{sys.argv[2]}: {size / 1e6:.1f} MB, {size / 1e6 / state['best']:.1f} MB/s", file=sys.stderr)
        state["out"].unlink()
    sys.exit(code)
