"""Our figure: the first load of one HDF5 dataset in a process that never
opened the file, from open to data (the module's import is not timed): the
file's check in a process of its own is part of it (bench/first_load.py)."""
import os
import pathlib
import sys

from first_load import main

if __name__ == "__main__":
    home = pathlib.Path(sys.argv[1]) / "bench-home"
    home.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, HOME=str(home))
    sys.exit(main("hdf5.first_load", "import ombrix",
                  "c = ombrix.Container(path=PATH)\ns = c.value\ns.load()\nn = len(s)", env))
