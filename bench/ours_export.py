"""Our figure: ombrix.export_to_file of 50 series (10^5 samples each, uneven
times) on a grid of 10^5 rows to a tab-separated file. The throughput of the
best run goes to standard error. The module starts with HOME in the data
folder."""
import pathlib
import sys

import numpy as np

from peer import import_ombrix, run

ROWS = 100_000
COLUMNS = 50
STEP = 1e-3


def figures():
    state = {}

    def setup(data):
        if not state:
            ombrix = import_ombrix(data)

            rng = np.random.default_rng(7)
            src = []
            for i in range(COLUMNS):
                ts = ombrix.TimeSeries()
                ts.xdata = ombrix.Array(np.sort(rng.uniform(0.0, ROWS * STEP, ROWS)).tolist())
                ts.ydata = ombrix.Array((rng.standard_normal(ROWS) * 1e3).tolist())
                src.append((ts, f"s{i}"))
            state.update(om=ombrix, src=src, out=pathlib.Path(data) / "export_bench.tsv", best=float("inf"))
        return state

    def export(data):
        s = setup(data)
        import time

        t0 = time.perf_counter()
        s["om"].export_to_file(str(s["out"]), "\t", STEP, 0.0, (ROWS - 1) * STEP, s["src"])
        s["best"] = min(s["best"], time.perf_counter() - t0)
        with open(s["out"], "rb") as f:
            return f.readline().startswith(b"Time\ts0\ts1")

    return {"export_1e5x50": (5, export)}, state


if __name__ == "__main__":
    table, state = figures()
    code = run(table)
    if state and state["out"].exists():
        size = state["out"].stat().st_size
        print(f"export_1e5x50: {size / 1e6:.1f} MB, {size / 1e6 / state['best']:.1f} MB/s", file=sys.stderr)
        state["out"].unlink()
    sys.exit(code)
