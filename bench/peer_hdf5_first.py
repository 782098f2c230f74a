"""Peer figure: h5py's File(path)[name][:] in a process that never opened the
file (h5py's import is not timed), as bench/first_load.py runs it."""
import sys

from first_load import main

if __name__ == "__main__":
    sys.exit(main("hdf5.first_load", "import h5py",
                  "with h5py.File(PATH, 'r') as f:\n    n = f['value'][:].size"))
