"""Opens a data file with the ombrix module and prints its tree of series."""
import sys

import ombrix


def main(path):
    try:
        container = ombrix.Container(path=path)
    except NotImplementedError as e:
        print(f"ombrix imported from {ombrix.__file__}; opening files is not built yet ({e})")
        return 0
    print(container)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
