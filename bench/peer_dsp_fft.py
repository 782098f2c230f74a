"""Peer figures: numpy's FFT amplitude spectrum of the same signals."""
import sys

import numpy as np

from peer import run

signals = {}


def spectrum(bits):
    n = 1 << bits
    if n not in signals:
        i = np.arange(n, dtype=np.float64)
        signals[n] = np.sin(0.37 * i) + 0.25 * np.cos(0.011 * i)
    return np.isfinite((np.abs(np.fft.fft(signals[n])[: n // 2]) * np.pi / n)[1])


if __name__ == "__main__":
    sys.exit(run({
        "fft_amplitude.2^16": (50, lambda data: spectrum(16)),
        "fft_amplitude.2^20": (10, lambda data: spectrum(20)),
    }))
