"""Peer figures: numpy's FFT amplitude spectrum of the same signals."""
import sys
import time

import numpy as np


def main(data):
    for bits in (16, 20):
        n = 1 << bits
        i = np.arange(n, dtype=np.float64)
        y = np.sin(0.37 * i) + 0.25 * np.cos(0.011 * i)
        best = float("inf")
        for _ in range(10 if bits > 16 else 50):
            t0 = time.perf_counter()
            (np.abs(np.fft.fft(y)[: n // 2]) * np.pi / n)[1]
            best = min(best, time.perf_counter() - t0)
        print(f"dsp_fft_amplitude_2^{bits}\t{best:.6f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
