"""Peer figures: pymavlink's DataFlash reader (DFReader_binary) on the 100 MB
log. Opening indexes the file (its scan); recv_match(type="ATT") then walks
the ATT messages for TimeUS and Roll (the load). One run each: it is slow."""
import sys
import time

from pymavlink import DFReader


def main(data):
    path = f"{data}/flight100.bin"
    t0 = time.perf_counter()
    log = DFReader.DFReader_binary(path, zero_time_base=True)
    t1 = time.perf_counter()
    x, y = [], []
    while True:
        m = log.recv_match(type="ATT")
        if m is None:
            break
        x.append(m.TimeUS * 1e-6)
        y.append(m.Roll)
    t2 = time.perf_counter()
    print(f"ardupilot_bin_scan\t{t1 - t0:.6f}")
    print(f"ardupilot_bin_load\t{t2 - t1:.6f}")
    print(f"ardupilot_bin_scan_and_load\t{t2 - t0:.6f}")


if __name__ == "__main__":
    main(sys.argv[1])
