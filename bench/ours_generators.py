"""Our figures: series generators on 10^7 samples (sine, normal and uniform
random) and a unit conversion over them. The module starts with HOME in the
data folder, so no user folder is touched."""
import os
import pathlib
import sys
import time

XMAX = 100_000.0
XDIFF = 0.01  # 10^7 samples


def best(body, repeats=5):
    t = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        body()
        t = min(t, time.perf_counter() - t0)
    return t


def main(data):
    home = pathlib.Path(data) / "bench-home"
    home.mkdir(parents=True, exist_ok=True)
    os.environ["HOME"] = str(home)
    import ombrix

    grid = {"xmin": 0.0, "xmax": XMAX - XDIFF, "xdiff": XDIFF}
    series = ombrix.create_const(**grid)
    figures = {
        "create_sine_1e7": lambda: ombrix.create_sine(**grid),
        "create_random_normal_1e7": lambda: ombrix.create_random(dist="normal", seed=1, **grid),
        "create_random_uniform_1e7": lambda: ombrix.create_random(seed=1, **grid),
        "convert_c_to_f_1e7": lambda: ombrix.convert(series, "c", "f"),
    }
    for name, body in figures.items():
        print(f"{name}\t{best(body):.6f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
