"""Checks the statements the window wrote for a table of file names.

    check_statements.py TABLE BIN

TABLE lines: "row KIND PATH NAME" (KIND open or merge, PATH in hex, NAME the
variable expected for an open) and "stmt STATEMENT" (in hex). Every statement
must be one well-formed call whose only argument, path=, reads back as the
file's name; each row has exactly one statement. Then, with the module from
BIN, every open statement runs against its file: it binds exactly its
variable, to a Container of exactly that file, and nothing else."""
import ast
import os
import sys

table, bin_dir = sys.argv[1], sys.argv[2]
rows, statements = [], []
with open(table, "rb") as f:
    for line in f.read().decode("ascii").splitlines():
        fields = line.split(" ")
        if fields[0] == "row":
            rows.append((fields[1], bytes.fromhex(fields[2]), fields[3]))
        else:
            statements.append(bytes.fromhex(fields[1]).decode("utf-8"))

found = {}
for statement in statements:
    tree = ast.parse(statement)
    assert len(tree.body) == 1, statement
    node = tree.body[0]
    if isinstance(node, ast.Assign):
        assert len(node.targets) == 1 and isinstance(node.targets[0], ast.Name), statement
        kind, target, call, function = "open", node.targets[0].id, node.value, "ombrix.Container"
    else:
        assert isinstance(node, ast.Expr), statement
        kind, target, call, function = "merge", None, node.value, "ombrix.merge"
    assert isinstance(call, ast.Call) and ast.unparse(call.func) == function, statement
    assert not call.args and [k.arg for k in call.keywords] == ["path"], statement
    path = os.fsencode(ast.literal_eval(call.keywords[0].value))
    assert (kind, path) not in found, statement
    found[(kind, path)] = (statement, target)

assert len(found) == len(rows), (len(found), len(rows))
for kind, path, name in rows:
    assert (kind, path) in found, (kind, path)
    if kind == "open":
        assert found[(kind, path)][1] == name, (found[(kind, path)], name)

sys.path.insert(0, bin_dir)
import ombrix  # noqa: E402

for kind, path, name in rows:
    if kind != "open":
        continue
    space = {"ombrix": ombrix}
    exec(found[(kind, path)][0], space)
    assert sorted(k for k in space if k != "__builtins__") == sorted(["ombrix", name]), sorted(space)
    container = space[name]
    assert type(container).__name__ == "Container", type(container)
    assert container.get_path() == [os.fsdecode(path)], (container.get_path(), path)
    assert "Altitude__m_" in vars(container), sorted(vars(container))
print("ok", len(rows))
