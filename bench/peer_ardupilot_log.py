"""Peer figures: pymavlink's DataFlash reader (DFReader_binary) on the 100 MB
log. Opening indexes the file; recv_match(type="ATT") then walks the ATT
messages for TimeUS and Roll (the load). One run each: it is slow."""
import sys

from pymavlink import DFReader

from peer import run


def open_log(data):
    return DFReader.DFReader_binary(f"{data}/flight100.bin", zero_time_base=True)


def load_one(data):
    log = open_log(data)
    x, y = [], []
    while (m := log.recv_match(type="ATT")) is not None:
        x.append(m.TimeUS * 1e-6)
        y.append(m.Roll)
    return len(y) > 0


if __name__ == "__main__":
    sys.exit(run({
        "ardupilot_bin.open": (1, lambda data: open_log(data) is not None),
        "ardupilot_bin.load_one": (1, load_one),
    }))
