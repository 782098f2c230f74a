"""Our figures: signal functions on one series: low-pass filter, derivative and
a bit-field unpack on 10^7 samples, and the staleness test at 1 kHz with a
60 s persistence on 10^6 samples (the peer is peer_signal.py). The module
starts with HOME in the data folder."""
import sys

import numpy as np

from peer import import_ombrix, make_series, run

N = 10_000_000
N_STALE = 1_000_000


def figures():
    state = {}

    def operands(data):
        if not state:
            ombrix = import_ombrix(data)

            def series(x, y):
                return make_series(ombrix, x, y)

            rng = np.random.default_rng(7)
            t = np.arange(N, dtype=float) * 0.001
            state["om"] = ombrix
            state["wave"] = series(t, rng.standard_normal(N))
            state["words"] = series(t, rng.integers(0, 1 << 16, N).astype(float))
            # Levels held for 10 to 120 s each, so both outcomes occur.
            spans = rng.integers(10_000, 120_000, N_STALE // 10_000)
            held = np.repeat(rng.integers(0, 4, len(spans)), spans)[:N_STALE].astype(float)
            state["held"] = series(t[:N_STALE], held)
        return state

    def figure(body):
        return lambda data: body(operands(data)) is not False

    return {
        "signal_lowpass_1e7": (5, figure(lambda s: s["om"].lowpass(s["wave"], tau=0.05))),
        "signal_derivative_1e7": (5, figure(lambda s: s["om"].derivative(s["wave"]))),
        "signal_unpack_1e7": (5, figure(lambda s: s["om"].unpack(s["words"], msb=11, lsb=4))),
        "signal_stale_pers60_1e6": (5, figure(lambda s: s["om"].stale(s["held"], pers=60.0))),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
