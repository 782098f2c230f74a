"""Peer figures: scipy.io on the MAT version 5 file. Open lists the variables
(whosmat); the loads read one variable or all (loadmat)."""
import sys

import scipy.io

from peer import run


def path(data):
    return f"{data}/vectors.mat"


if __name__ == "__main__":
    sys.exit(run({
        "mat_v5.open": (3, lambda data: len(scipy.io.whosmat(path(data))) == 10),
        "mat_v5.load_one": (3, lambda data: scipy.io.loadmat(path(data), variable_names=["s3"])["s3"].size == 1_000_000),
        "mat_v5.load_all": (3, lambda data: len([k for k in scipy.io.loadmat(path(data)) if not k.startswith("__")]) == 10),
    }))
