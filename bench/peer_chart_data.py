"""Peer figures: numpy's real-input FFT of the same 2^20 samples as
ours_chart_data.py, as amplitudes and frequencies handed back as lists."""
import sys

import numpy as np

from peer import run

FFT_N = 1 << 20


def figures():
    state = {}

    def spectrum(data):
        if not state:
            rng = np.random.default_rng(9)
            t = np.arange(FFT_N) * 1e-3
            state["y"] = np.sin(2 * np.pi * 50.0 * t) + rng.standard_normal(FFT_N)
        y = state["y"]
        half = FFT_N // 2
        amp = (np.abs(np.fft.rfft(y)[:half]) * np.pi / FFT_N).tolist()
        freq = (np.arange(half) / (FFT_N * 1e-3)).tolist()
        return len(amp) == len(freq) == half

    return {"fftdata_2p20": (5, spectrum)}


if __name__ == "__main__":
    sys.exit(run(figures()))
