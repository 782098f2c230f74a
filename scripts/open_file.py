"""Opens a data file with the ombrix module and prints its tree of series."""
import sys

import ombrix


def print_tree(name, series, depth):
    children = [(key, value) for key, value in vars(series).items() if isinstance(value, ombrix.TimeSeries)]
    try:
        series.load()
        text = repr(series)
    except Exception as e:  # a parent without samples of its own
        text = str(e) if not children else "group"
    label = series.get_main_name() or name
    print(f"{'  ' * depth}{label}: {text}")
    for key, child in children:
        print_tree(key, child, depth + 1)


def main(path):
    try:
        container = ombrix.Container(path=path)
    except Exception as e:
        print(f"Could not open {path}: {e}")
        return 1
    print(f"{path}: {container!r}")
    for key, series in vars(container).items():
        if isinstance(series, ombrix.TimeSeries):
            print_tree(key, series, 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
