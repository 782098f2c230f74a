"""Compares what runs in the window gave with module mode's runs: each pair
of arguments is a WINDOW and a MODULE JSON file, as mainsys_report.py and
run_model_file.py write them. Exits with the first pair that differs."""
import json
import sys


def series(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["series"]


pairs = sys.argv[1:]
if not pairs or len(pairs) % 2:
    sys.exit("usage: same_results.py WINDOW MODULE [WINDOW MODULE ...]")
for window_path, module_path in zip(pairs[::2], pairs[1::2]):
    window, module = series(window_path), series(module_path)
    if window is None:
        sys.exit(f"{window_path}: no mainsys in the window")
    if window != module:
        shown = {name: [len(t), t[:1], y[:3]] for name, (t, y) in window.items()}
        sys.exit(f"{window_path}: window {shown} against module {module_path}")
