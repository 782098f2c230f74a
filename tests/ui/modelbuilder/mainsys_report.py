"""Scenario script for the model tab's window tests, run inside ombrix_app:
waits (at most SCENARIO_SECONDS) for a run to bind `mainsys`, then writes
every result series as [times, values] to SCENARIO_REPORT as JSON, in the
form run_model_file.py writes for module mode."""
import json
import os
import time

deadline = time.monotonic() + float(os.environ.get("SCENARIO_SECONDS", "600"))
while "mainsys" not in globals() and time.monotonic() < deadline:
    time.sleep(0.05)
result = globals().get("mainsys")
series = {name: [s.xdata.to_list(), s.ydata.to_list()] for name, s in vars(result).items()} if result else None
with open(os.environ["SCENARIO_REPORT"] + ".part", "w", encoding="utf-8") as out:
    json.dump({"series": series}, out)
os.replace(os.environ["SCENARIO_REPORT"] + ".part", os.environ["SCENARIO_REPORT"])
