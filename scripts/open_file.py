"""Opens a data file with the ombrix module and prints its tree of series."""
import sys

import ombrix


def main(path):
    container = ombrix.Container(path=path)
    print(container)


if __name__ == "__main__":
    main(sys.argv[1])
