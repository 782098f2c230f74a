"""The model builder's big models, in the form bench_modelbuilder_load.cpp
writes them: enabled subsystems nested 40,000 deep (a time block recorded at
the bottom) and referenced models, six files fanning out by ten (311,111
blocks once every reference is in).
    model_files.py FOLDER   writes them (once) and prints their paths"""
import json
import os
import sys

NESTED_DEPTH = 40000
FAN_OUT = 10
REFERENCE_FILES = 6


def block(kind, i, parent, name, n_in, n_out, properties=None):
    return {kind: {"id": i, "parent": parent, "name": name, "x": 60, "y": 60 + 100 * (i % 3), "w": 70, "h": 34,
                   "nIn": n_in, "nOut": n_out, "properties": properties or {}}}


def text(value):
    return {"kind": 14, "value": value}


def link(a, b, port):
    return {"srcId": a, "dstId": b, "srcPort": 0, "dstPort": port, "points": [[130, 77], [240, 77]]}


TIMES = {"ti": {"kind": 12, "value": 0.0}, "tf": {"kind": 12, "value": 8.0}, "ts": {"kind": 12, "value": 1.0}}


def write(path, doc):
    with open(path + ".part", "w") as out:
        out.write(json.dumps(doc) + "\n")
    os.replace(path + ".part", path)


def nested(folder):
    path = os.path.join(folder, "nested_40000.txt")
    if os.path.exists(path):
        return path
    blocks, links = [], []
    ids = iter(range(1, 10**7))
    parent = 0
    feed = next(ids)
    blocks.append(block("constant", feed, parent, "c", 0, 1, {"expression": text("1")}))
    for level in range(NESTED_DEPTH):
        s = next(ids)
        blocks.append(block("subsys", s, parent, "s", 0, 0))
        links.append(link(feed, s, -1))
        blocks.append(block("enable", next(ids), s, "e", 0, 0))
        if level + 1 < NESTED_DEPTH:
            feed = next(ids)
            blocks.append(block("constant", feed, s, "c", 0, 1, {"expression": text("1")}))
        parent = s
    t, y = next(ids), next(ids)
    blocks.append(block("time", t, parent, "t", 0, 1))
    blocks.append(block("to_workspace", y, parent, "y", 1, 0))
    links.append(link(t, y, 0))
    write(path, {"blocks": blocks, "links": links, "model": TIMES})
    return path


def references(folder):
    folder = os.path.join(folder, "references")
    top = os.path.join(folder, "r0.txt")
    if os.path.exists(top):
        return top
    os.makedirs(folder, exist_ok=True)
    for k in reversed(range(REFERENCE_FILES)):
        blocks, links = [], []
        if k + 1 < REFERENCE_FILES:
            following = os.path.join(folder, f"r{k + 1}.txt")
            blocks = [block("refsys", i + 1, 0, f"r{i}", 0, 0, {"path": text(following)}) for i in range(FAN_OUT)]
        else:
            blocks = [block("constant", 1, 0, "c", 0, 1, {"expression": text("2")}), block("abs", 2, 0, "a", 1, 1)]
            links = [link(1, 2, 0)]
        write(os.path.join(folder, f"r{k}.txt"), {"blocks": blocks, "links": links, "model": TIMES})
    return top


if __name__ == "__main__":
    os.makedirs(sys.argv[1], exist_ok=True)
    print(nested(sys.argv[1]))
    print(references(sys.argv[1]))
