"""The host's wrappers of workspace objects, driven as the user interface
drives them (through the probe), over real module objects in a fresh
interpreter whose __main__ is the workspace."""
import pytest

from module_api_support import run_python

PRELUDE = """
import gc, sys, ombrix, _ombrix_probe as p
class Node:
    pass
"""


def run(code, tmp_path):
    # Held wrappers go while the interpreter still runs.
    result = run_python(PRELUDE + code + "\np.release_held()\nprint('ok')\n", tmp_path)
    assert result.stdout.strip().endswith("ok"), result.stdout + result.stderr
    return result


def test_child_tree_and_lookups(tmp_path):
    run("""
c = Node()
c.a = ombrix.TimeSeries([0, 1], [2, 3])
c.b = [1, 2]
p.host_update()
w = p.wrapper("c")
names = [(k["name"], k["key"], k["type"]) for k in w["children"]]
assert names == [("c.a", "a", "TimeSeries"), ("c.b", "b", "list")], names
assert p.wrapper_child("c", "c.a", 0) == "c.a"
assert p.wrapper_child("c", "a", 0) == "c.a"
assert p.wrapper_child("c", None, c.a.id64) == "c.a"
assert p.wrapper_child("c", None, 12345) is None
a = p.wrapper("c.a")
assert a["x"] == [0.0, 1.0] and a["y"] == [2.0, 3.0] and a["z"] == []
assert a["marked"] and a["id"] == c.a.id64 and a["flags"] == 0x81
""", tmp_path)


@pytest.mark.parametrize("make, marked", [("[1, 2]", False), ("ombrix.TimeSeries([0], [1])", True)])
def test_marked(tmp_path, make, marked):
    run(f"""
v = {make}
p.host_update()
assert p.wrapper("v")["marked"] is {marked}
if isinstance(v, ombrix.TimeSeries):
    v.flags = 0x01
    assert p.wrapper("v")["marked"] is False
""", tmp_path)


def test_flags_without_attribute(tmp_path):
    run("""
v = Node()
p.host_update()
assert p.wrapper("v")["flags"] == 1
assert p.wrapper_call("v", "flag_on", 0x20) == 0x21
assert not hasattr(v, "flags")
""", tmp_path)


def test_flag_bit_31_reaches_the_series(tmp_path):
    run("""
ts = ombrix.TimeSeries([0], [1])
p.host_update()
p.hold("ts")
p.wrapper_call("<held>", "flag_on", float(0x80000000))
assert ts.flags == 0x80000081, hex(ts.flags)
p.wrapper_call("<held>", "flag_off", 0x80)
assert ts.flags == 0x80000001, hex(ts.flags)
""", tmp_path)


def test_call_load(tmp_path):
    run("""
full = ombrix.TimeSeries([0, 1], [2, 3])
empty = ombrix.TimeSeries([], [])
bare = ombrix.TimeSeries()
plain = [1]
p.host_update()
assert p.wrapper_call("full", "load") == 0
assert p.wrapper_call("empty", "load") == -1
assert p.wrapper_call("bare", "load") == -1
assert p.wrapper_call("plain", "load") == 0
""", tmp_path)


def test_failed_pattern_leaves_minus_one(tmp_path):
    run("""
ts = ombrix.TimeSeries()
p.host_update()
p.hold("ts")
assert p.wrapper_call("<held>", "pattern", 0.0, 1.0) == -1
flat = ombrix.TimeSeries([0, 1, 2], [3, 3, 3])
p.host_update()
p.hold("flat")
assert p.wrapper_call("<held>", "pattern", -1.0, 5.0) == 0x84
""", tmp_path)


def test_foreign_data_members_are_not_read(tmp_path):
    run("""
ts = ombrix.TimeSeries([0, 1], [2, 3])
p.host_update()
p.hold("ts")
del ts.xdata
d = p.wrapper_call("<held>", "describe")
assert d["x"] == [] and d["y"] == [2.0, 3.0]
""", tmp_path)


def test_cycles_and_modules_end_the_walk(tmp_path):
    run("""
a = Node()
a.me = a
a.other = Node()
a.other.back = a
a.mod = sys
deep = Node()
n = deep
for i in range(100):
    n.next = Node()
    n = n.next
p.host_update()
w = p.wrapper("a")
keys = [k["key"] for k in w["children"]]
assert keys == ["me", "other", "mod"], keys
assert w["children"][0]["children"] == []
assert w["children"][2]["children"] == []
depth = 0
d = p.wrapper("deep")
while d["children"]:
    d = d["children"][0]
    depth += 1
assert 0 < depth < 100
""", tmp_path)


def test_held_wrapper_keeps_its_object(tmp_path):
    run("""
ts = ombrix.TimeSeries([0, 1], [2, 3])
p.host_update()
p.hold("ts")
del ts
p.host_update()
gc.collect()
assert p.wrapper_call("<held>", "load") == 0
assert p.wrapper_call("<held>", "repr") == "2 elements, 0kB"
p.release_held()
""", tmp_path)


def test_names_of_a_series_and_repr(tmp_path):
    run("""
ts = ombrix.TimeSeries([0, 1], [2, 3])
p.host_update()
w = p.wrapper("ts")
assert w["full_name"] == "ts" and w["main_name"] == "ts"
assert w["repr"] == "2 elements, 0kB"
""", tmp_path)


@pytest.mark.parametrize("call", ["p.assign('holder.data', [1.5, 2.5])",
                                  "p.set_attr_array('holder', 'data', [1.5, 2.5])"])
def test_arrays_assigned_through_the_host(tmp_path, call):
    run(f"""
holder = Node()
assert {call} == 0
assert isinstance(holder.data, ombrix.Array) and holder.data.to_list() == [1.5, 2.5]
assert p.assign('missing.data', [1.0]) == 255
""", tmp_path)


@pytest.mark.parametrize("args, error", [((), ValueError), ((1, 2), ValueError), ((None, -1), Exception)])
def test_create_array_refusals(args, error):
    import ombrix

    with pytest.raises(error):
        ombrix.create_array(*args)


# Objects linked to each other as user code links them. Each case builds its
# objects in a function, so no loop variable becomes a workspace name.
LINKED = {
    "web_of_8_with_3_links": """
def build():
    nodes = [N(f"n{i}") for i in range(8)]
    for i, n in enumerate(nodes):
        n.a, n.b, n.c = nodes[(i + 1) % 8], nodes[(i + 2) % 8], nodes[(i + 3) % 8]
    return {"web": nodes[0]}
""",
    "chain_with_two_links_to_the_next": """
def build():
    nodes = [N(f"n{i}") for i in range(40)]
    for i, n in enumerate(nodes[:-1]):
        n.a = n.b = nodes[i + 1]
    return {"chain": nodes[0]}
""",
    "parent_and_sibling_links": """
def build():
    root = N("root")
    kids = [N(f"k{i}") for i in range(6)]
    for i, k in enumerate(kids):
        k.parent, k.prev, k.next = root, kids[i - 1], kids[(i + 1) % 6]
        setattr(root, f"k{i}", k)
    return {"root": root}
""",
    "two_names_for_one_object": """
def build():
    x = N("x")
    x.inner = N("inner")
    x.inner.back = x
    return {"x": x, "y": x}
""",
    "deep_chain_past_the_depth_bound": """
def build():
    nodes = [N(f"n{i}") for i in range(30)]
    for i, n in enumerate(nodes[:-1]):
        n.next = nodes[i + 1]
    return {"deep": nodes[0]}
""",
}

LINKED_PRELUDE = """
import collections, types
labels = {}
class N:
    def __init__(self, label):
        labels[id(self)] = label
    def __repr__(self):
        return labels[id(self)]
"""

# The oracle: the objects the workspace reaches breadth first, each at its
# shortest distance from a workspace name, up to the depth bound of 16.
LINKED_CHECK = """
globals().update(build())
def oracle(tops):
    reached = {}
    queue = collections.deque((v, 0) for k, v in list(globals().items()) if not k.startswith("__"))
    while queue:
        o, d = queue.popleft()
        if d >= 16 or id(o) in reached or isinstance(o, (type, types.ModuleType)) or not hasattr(o, "__dict__"):
            continue
        reached[id(o)] = (d, o)
        queue.extend((v, d + 1) for v in vars(o).values())
    return [(d, o) for d, o in reached.values() if isinstance(o, N)]
def check(tops):
    ours = oracle(tops)
    p.host_update()
    rows = []
    def flatten(w, depth):
        rows.append((w["repr"], depth, len(w["children"])))
        for c in w["children"]:
            flatten(c, depth + 1)
    for name in tops:
        flatten(p.wrapper(name), 0)
    assert len(rows) == len(tops) + sum(len(vars(o)) for d, o in ours), len(rows)
    expanded = sorted((r, d) for r, d, n in rows if n > 0)
    want = sorted((repr(o), d) for d, o in ours if vars(o))
    assert expanded == want, (expanded, want)
check(list(build().keys()))
"""


@pytest.mark.parametrize("build", LINKED.values(), ids=LINKED.keys())
def test_each_object_is_expanded_once_nearest_the_workspace(tmp_path, build):
    run(LINKED_PRELUDE + build + LINKED_CHECK, tmp_path)
