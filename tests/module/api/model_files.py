"""Model files in the block library's JSON form, written by the tests, and the
checks of generated code (C compiled with gcc and run, Python parsed with ast
and run) shared by the model tests."""
import ast
import json
import pathlib
import subprocess
import sys


def value(v):
    """A property value: text kind 14, int kind 8 (u32), float kind 12."""
    if isinstance(v, str):
        return {"kind": 14, "value": v}
    if isinstance(v, int) and not isinstance(v, bool):
        return {"kind": 8, "value": v}
    return {"kind": 12, "value": float(v)}


def block(kind, block_id, parent=0, name=None, n_in=None, n_out=None, **properties):
    body = {"id": block_id, "parent": parent, "name": name if name is not None else f"{kind}{block_id}"}
    if n_in is not None:
        body["nIn"] = n_in
    if n_out is not None:
        body["nOut"] = n_out
    body["properties"] = {k: value(v) for k, v in properties.items()}
    return {kind: body}


def link(src, dst, src_port=0, dst_port=0):
    return {"srcId": src, "dstId": dst, "srcPort": src_port, "dstPort": dst_port}


def editor_block(kind, block_id, name, x, y, n_in, n_out, **texts):
    """A block as the model builder saves it: placed, every parameter a text."""
    return {kind: {"id": block_id, "parent": 0, "name": name, "x": x, "y": y, "w": 70, "h": 34, "style": 0,
                   "color": [0, 0, 0, 0], "nIn": n_in, "nOut": n_out,
                   "properties": {key: {"kind": 14, "value": v} for key, v in texts.items()}}}


def editor_link(src, dst, dst_port=0):
    """A link between two editor blocks as the model builder saves it: named
    by its ends, with the path it draws."""
    (a,), (b,) = src.values(), dst.values()
    return {"srcId": a["id"], "dstId": b["id"], "srcPort": 0, "dstPort": dst_port, "name": f"{a['name']}_{b['name']}",
            "points": [[a["x"] + a["w"], a["y"] + a["h"] // 2], [b["x"], b["y"] + b["h"] // 2]]}


def write_model(path, blocks, links=(), ti=0.0, tf=1.0, ts=0.25, extra=None):
    doc = {
        "blocks": list(blocks),
        "links": list(links),
        "model": {"ti": value(float(ti)), "tf": value(float(tf)), "ts": value(float(ts))},
    }
    if extra:
        doc.update(extra)
    path = pathlib.Path(path)
    path.write_text(json.dumps(doc), encoding="utf-8")
    return str(path)


C_HARNESS = r"""#include <stdio.h>
#include "mainsys.h"
int main(int argc, char** argv) {
  static mainsys_state s;
  double in[MAINSYS_INPUTS + 1];
  double out[MAINSYS_OUTPUTS + 1];
  double ti, ts;
  long steps, k;
  int i;
  if (argc != 4 || sscanf(argv[1], "%lf", &ti) != 1 || sscanf(argv[2], "%lf", &ts) != 1 ||
      sscanf(argv[3], "%ld", &steps) != 1)
    return 1;
  mainsys_init(&s);
  for (k = 0; k < steps; ++k) {
    for (i = 0; i < MAINSYS_INPUTS; ++i) in[i] = 0.0;
    mainsys_step(&s, ti + (double)k * ts, in, out);
    for (i = 0; i < MAINSYS_OUTPUTS; ++i) printf("%.17g ", out[i]);
    printf("\n");
  }
  return 0;
}
"""


def run_c(folder, ti, ts, steps):
    """Compiles the generated C with a harness and runs it: one row of
    outputs per step (inputs all 0)."""
    folder = pathlib.Path(folder)
    (folder / "harness.c").write_text(C_HARNESS)
    program = folder / "harness"
    subprocess.run(
        ["gcc", "-std=c99", "-Wall", "-Werror", "-o", str(program), str(folder / "harness.c"),
         str(folder / "mainsys.c"), "-lm"],
        check=True,
        capture_output=True,
        timeout=60,
    )
    out = subprocess.run(
        [str(program), repr(ti), repr(ts), str(steps)], check=True, capture_output=True, text=True, timeout=60
    )
    return [[float(v) for v in line.split()] for line in out.stdout.splitlines()]


def run_py(folder, ti, tf, ts):
    """Parses the generated Python with ast, then runs its model in a child
    interpreter: [(t, outputs)] of Model().run(ti, tf, ts)."""
    folder = pathlib.Path(folder)
    ast.parse((folder / "mainsys.py").read_text(encoding="utf-8"))
    code = (
        "import json, sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import mainsys\n"
        "rows = mainsys.Model().run(float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]))\n"
        "print(json.dumps([[t, list(o)] for t, o in rows]))\n"
    )
    out = subprocess.run(
        [sys.executable, "-I", "-c", code, str(folder), repr(ti), repr(tf), repr(ts)],
        check=True,
        capture_output=True,
        text=True,
        timeout=60,
        cwd=str(folder),
    )
    return json.loads(out.stdout)
