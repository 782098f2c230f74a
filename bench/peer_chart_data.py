"""Peer figures: numpy's real-input FFT of the same 2^20 and 10^7 samples as
ours_chart_data.py (zero-padded to a power of two as ours is), as amplitudes
and frequencies handed back as lists; numpy's histogram of the 10^7 samples
in 8 equal bins."""
import sys

import numpy as np

from ours_chart_data import long_signal
from peer import run

FFT_N = 1 << 20


def padded_spectrum(y, dt):
    points = 1 << (len(y) - 1).bit_length()
    half = points // 2
    amp = (np.abs(np.fft.rfft(y, points)[:half]) * np.pi / points).tolist()
    freq = (np.arange(half) / (points * dt)).tolist()
    return len(amp) == len(freq) == half


def figures():
    state = {}

    def spectrum(data):
        if not state:
            rng = np.random.default_rng(9)
            t = np.arange(FFT_N) * 1e-3
            state["y"] = np.sin(2 * np.pi * 50.0 * t) + rng.standard_normal(FFT_N)
        return padded_spectrum(state["y"], 1e-3)

    def long_spectrum(data):
        if "long" not in state:
            state["long"] = long_signal()[1]
        return padded_spectrum(state["long"], 1e-3)

    def histogram(data):
        if "long" not in state:
            state["long"] = long_signal()[1]
        counts, _ = np.histogram(state["long"], bins=8)
        return counts.sum() == state["long"].size

    return {"fftdata_2p20": (5, spectrum), "fftdata_1e7": (3, long_spectrum), "histdata_8_1e7": (5, histogram)}


if __name__ == "__main__":
    sys.exit(run(figures()))
