"""Runs the statements of the tree's context menus against the recording stub
of the module.

    check_node_statements.py TABLE STUB_DIR

TABLE lines, fields in hex: "KIND NAME STATEMENT TARGET KEYWORDS". KIND is the
function the statement must call ("drop", "slice", "inspect", "split",
"delete", "find", ...), NAME the row's dotted name (the object is built at
that path first), TARGET the one variable the statement must bind (empty:
none) and KEYWORDS a Python dict of the keywords the call must get (empty: not
checked). Every statement must parse as one statement and reach exactly the
row's object, whatever its name holds."""
import ast
import keyword
import math
import re
import sys

table, stub_dir = sys.argv[1], sys.argv[2]
sys.path.insert(0, stub_dir)
import ombrix  # noqa: E402


def text(field):
    return bytes.fromhex(field).decode("utf-8", "surrogateescape")


def place(space, name):
    """Builds containers along the dotted name and a series at its end."""
    parts = name.split(".")
    if len(parts) == 1:
        space[name] = ombrix.TimeSeries(name)
        return space[name], None
    root = ombrix.Container()
    space[parts[0]] = root
    parent = root
    for part in parts[1:-1]:
        child = ombrix.Container()
        setattr(parent, part, child)
        parent = child
    series = ombrix.TimeSeries(name)
    setattr(parent, parts[-1], series)
    return series, root


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return a == b and type(a) is type(b)


count = 0
with open(table, "rb") as f:
    lines = f.read().decode("ascii").splitlines()
for line in lines:
    kind, name, statement, target, keywords = (text(field) for field in line.split(" "))
    tree = ast.parse(statement)
    assert len(tree.body) == 1, statement
    space = {"ombrix": ombrix}
    row, root = place(space, name)
    before = set(space)
    ombrix.calls.clear()
    exec(compile(tree, "<statement>", "exec"), space)
    added = set(space) - before - {"__builtins__"}
    if kind == "delete":
        parts = name.split(".")
        if len(parts) == 1:
            assert name not in space, statement
        else:
            holder = root
            for part in parts[1:-1]:
                holder = getattr(holder, part)
            assert not hasattr(holder, parts[-1]), statement
        assert not ombrix.calls, statement
    elif kind == "find":
        [(function, kwargs)] = ombrix.calls
        pattern = kwargs["pattern"]
        assert function == "find" and re.fullmatch(pattern, name), (statement, name)
        assert not re.search(pattern, "x" + name) and not re.search(pattern, name + "x"), statement
    else:
        [(function, kwargs)] = ombrix.calls
        assert function == kind, (statement, function)
        if kind == "split":
            assert kwargs["event"] is row and kwargs["container"] is space[name.split(".")[0]], statement
            assert kwargs["prefix"] == name.split(".")[0], statement
        else:
            assert kwargs.pop("series") is row, statement
        if keywords:
            wanted = eval(keywords, {"float": float})
            assert set(wanted) == set(kwargs), (statement, kwargs)
            assert all(same(kwargs[k], v) for k, v in wanted.items()), (statement, kwargs)
    if target:
        assert added == {target}, (statement, added)
        assert target.isidentifier() and not keyword.iskeyword(target), target
        assert isinstance(space[target], ombrix.TimeSeries), statement
    else:
        assert not added, (statement, added)
    count += 1
print("ok", count)
