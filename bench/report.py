"""Joins our figures and the peers' by name and prints them side by side."""
import sys


def read(path):
    figures = {}
    with open(path) as f:
        for line in f:
            name, _, seconds = line.strip().partition("\t")
            if seconds:
                figures[name] = float(seconds)
    return figures


def main(ours_path, peer_path):
    ours, peer = read(ours_path), read(peer_path)
    print(f"{'figure':40s} {'ours [s]':>12s} {'peer [s]':>12s} {'ours/peer':>10s}")
    for name in sorted(set(ours) | set(peer)):
        o, p = ours.get(name), peer.get(name)
        ratio = f"{o / p:10.2f}" if o is not None and p else f"{'-':>10s}"
        fo = f"{o:12.4f}" if o is not None else f"{'-':>12s}"
        fp = f"{p:12.4f}" if p is not None else f"{'-':>12s}"
        print(f"{name:40s} {fo} {fp} {ratio}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
