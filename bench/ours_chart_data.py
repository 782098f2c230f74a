"""Our figures: fftdata on 2^20 and 10^7 samples, histdata on 10^6 samples and
in 8 bins on 10^7 samples, heatmapdata on 10^6 samples, and the linear and
order-9 fits on 10^6 samples. The module starts
with HOME in the data folder, so no user folder is touched."""
import contextlib
import io
import sys

import numpy as np

from peer import import_ombrix, make_series, run

FFT_N = 1 << 20
# Padded to the next power of two, 2^24.
FFT_LONG = 10_000_000
N = 1_000_000


def long_signal():
    """The 10^7-sample input, the same as peer_chart_data.py's."""
    t = np.arange(FFT_LONG) * 1e-3
    return t, np.sin(2 * np.pi * 50.0 * t) + np.random.default_rng(10).standard_normal(FFT_LONG)


def figures():
    state = {}

    def inputs(data):
        if not state:
            ombrix = import_ombrix(data)

            def series(x, y):
                return make_series(ombrix, x, y)

            rng = np.random.default_rng(9)
            t = np.arange(FFT_N) * 1e-3
            state["om"] = ombrix
            state["fft"] = series(t, np.sin(2 * np.pi * 50.0 * t) + rng.standard_normal(FFT_N))
            t = np.arange(N) * 1e-3
            state["a"] = series(t, rng.standard_normal(N))
            state["b"] = series(t + 5e-4, rng.standard_normal(N))
            state["line"] = series(np.linspace(-1, 1, N), rng.standard_normal(N))
            state["fft_long"] = series(*long_signal())
        return state

    def figure(body):
        def timed(data):
            s = inputs(data)
            # The fits print their formula; keep it out of the figure lines.
            with contextlib.redirect_stdout(io.StringIO()):
                return body(s) is not False

        return timed

    return {
        "fftdata_2p20": (5, figure(lambda s: len(s["om"].fftdata(s["fft"])[0]) == FFT_N // 2)),
        "fftdata_1e7": (3, figure(lambda s: len(s["om"].fftdata(s["fft_long"])[0]) == (1 << 23))),
        "histdata_1e6": (5, figure(lambda s: len(s["om"].histdata(s["a"], nbins=100)) == 100)),
        "histdata_8_1e7": (5, figure(lambda s: len(s["om"].histdata(s["fft_long"], nbins=8)) == 8)),
        "heatmapdata_1e6": (5, figure(lambda s: len(s["om"].heatmapdata(s["a"], s["b"], cols=100, rows=100)[0])
                                      == 100)),
        "fit_linear_1e6": (5, figure(lambda s: len(s["om"].fit_linear(s["line"])) == 3)),
        "fit_polynomial9_1e6": (3, figure(lambda s: len(s["om"].fit_polynomial(s["line"], 9)) == 11)),
    }


if __name__ == "__main__":
    sys.exit(run(figures()))
