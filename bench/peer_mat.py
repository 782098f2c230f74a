"""Peer figures: scipy.io on the MAT version 5 files. Open lists the variables
(whosmat); the loads read one variable or all (loadmat)."""
import sys

import scipy.io

from peer import run


def path(data, name="vectors"):
    return f"{data}/{name}.mat"


def load_all(file):
    return sum(v.size for k, v in scipy.io.loadmat(file).items() if not k.startswith("__"))


def load_fields(file):
    s = scipy.io.loadmat(file)["s"][0, 0]
    return sum(s[name].size for name in s.dtype.names)


if __name__ == "__main__":
    sys.exit(run({
        "mat_v5.open": (3, lambda data: len(scipy.io.whosmat(path(data))) == 10),
        "mat_v5.load_one": (3, lambda data: scipy.io.loadmat(path(data), variable_names=["s3"])["s3"].size == 1_000_000),
        "mat_v5.load_all": (3, lambda data: load_all(path(data)) == 10_000_000),
        "mat_v5z.load_one": (3, lambda data: scipy.io.loadmat(path(data, "vectors_z"),
                                                              variable_names=["s3"])["s3"].size == 1_000_000),
        "mat_v5z.load_all": (3, lambda data: load_all(path(data, "vectors_z")) == 10_000_000),
        "mat_v5z_fields.load_all": (3, lambda data: load_fields(path(data, "fields_z")) == 10_000_000),
    }))
