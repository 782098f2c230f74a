"""Scenario script for the model tab's window tests, run inside ombrix_app:
runs the file SCENARIO_SETUP in the workspace first when it is set, then
waits (at most SCENARIO_SECONDS) for each of SCENARIO_RUNS runs (1 unless
set) to bind a new `mainsys`, and writes its result series as [times,
values] as JSON, in the form run_model_file.py writes for module mode: to
SCENARIO_REPORT, or with more runs the k-th (from 1) to SCENARIO_REPORT.k."""
import json
import os
import time


def _report(result, path):
    series = {name: [s.xdata.to_list(), s.ydata.to_list()] for name, s in vars(result).items()} if result else None
    with open(path + ".part", "w", encoding="utf-8") as out:
        json.dump({"series": series}, out)
    os.replace(path + ".part", path)


def _main(workspace):
    setup = os.environ.get("SCENARIO_SETUP")
    if setup:
        with open(setup, encoding="utf-8") as f:
            exec(compile(f.read(), setup, "exec"), workspace)  # noqa: S102 (the test's own setup)
    runs = int(os.environ.get("SCENARIO_RUNS", "1"))
    report = os.environ["SCENARIO_REPORT"]
    deadline = time.monotonic() + float(os.environ.get("SCENARIO_SECONDS", "600"))
    seen = None
    for k in range(1, runs + 1):
        while (workspace.get("mainsys") is None or workspace.get("mainsys") is seen) and time.monotonic() < deadline:
            time.sleep(0.05)
        seen = workspace.get("mainsys")
        _report(seen, report if runs == 1 else f"{report}.{k}")


_main(globals())
del _main, _report
