#!/usr/bin/env bash
# A saved workspace of ombrix_app brings back every chart it can name, each
# from its own file, and says what it cannot bring back. One session, typed
# and pasted into the input box; files of one layout written here by pandas,
# each with values of its own:
# - fa.csv as `fa`: its altitude (0x81); a factor `k` and the altitude divided
#   by it (alt_ft, 0x82); `import numpy as np` and a series made with it
#   (spd2, 0x83); a statement pasted over two lines (kmh, 0x85);
# - fo.csv as `fo`, open all along (0x60); a pasted loader function opens
#   ta.csv and tb.csv and returns an altitude whose container is freed at
#   once (0x61); a list comprehension keeps the speeds of ta.csv, tb.csv and
#   tc.csv, plotted in a pasted loop (all three on 0x62, the first two on
#   0x64); a series derived from one of those (tb_kmh, 0x63);
# - tc.csv also as `tc` (0x86);
# - gauges: fb.csv's speed held by `fb` (0x72, its speed also on 0x84), the
#   speeds of ga.csv and gb.csv opened in a pasted loop (0x73), and the
#   loader's altitudes of tc.csv (0x74) and tb.csv (0x75).
# The script is exported through the script export dialog (preset answer)
# and the autosave written (its clock driven through
# OMBRIX_TEST_AUTOSAVE_CLOCK); then tc.csv is renamed: the file of a named
# container, of freed containers' series and of a gauge. Each script,
# replayed by a fresh Python in module mode in a fresh HOME, ends without an
# exception; it prints one line for each series it cannot rebuild (alt_ft,
# spd2, tb_kmh), one for each opening of tc.csv and one for each chart using
# any of them, and nothing else "not restored"; every other chart comes back
# with each series equal to its own file as pandas reads it; and no chart or
# gauge statement names a file's series by its full name alone.
# Geometry at scale 1 in the window's first size, as the replay test.
# Needs OMBRIX_BIN, XCAPTURE and PYTHON.
set -u  # the harness helpers test and retry commands that may fail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
: "${OMBRIX_BIN:?}" "${XCAPTURE:?}" "${PYTHON:?}"

slow=120

_ui_tempdir work
"$PYTHON" - "$work" <<'PY' || ui_fail "cannot write the files"
import sys
import numpy as np
import pandas as pd
work = sys.argv[1]
t = np.arange(200) * 0.5
# fo.csv, the file left open, has the lowest values: a series drawn from it
# under another file's name never passes for that file's own.
for i, stem in enumerate(["fo", "fa", "ta", "tb", "tc", "fb", "ga", "gb"]):
    pd.DataFrame({"Time": t + i, "Altitude [m]": 3000 + 1300 * i + 40 * np.sin(t / 8),
                  "Speed [kt]": 100 + 20 * i + 15 * np.cos(t * 1.7)}).to_csv(f"{work}/{stem}.csv", index=False)
PY
printf '%s\n' "$work/exported.py" >"$work/answers.txt"
export OMBRIX_TEST_DIALOG_ANSWERS=$work/answers.txt
autosave_each_minute

input_app_start

run_statement "$field_y" "fa = ombrix.Container(path=r'$work/fa.csv')"
run_statement "$field_y" "ombrix.plot(id=0x81, obj=fa.Altitude__m_)"
run_statement "$field_y" "k = 0.3048"
run_statement "$field_y" "alt_ft = fa.Altitude__m_ / k"
run_statement "$field_y" "ombrix.plot(id=0x82, obj=alt_ft)"
run_statement "$field_y" "import numpy as np"
run_statement "$field_y" "spd2 = fa.Speed__kt_ * np.pi"
run_statement "$field_y" "ombrix.plot(id=0x83, obj=spd2)"
paste_statement "$field_y" 'kmh = (fa.Speed__kt_\n       * 1.852)\n'
run_statement "$field_y" "ombrix.plot(id=0x85, obj=kmh)"
run_statement "$field_y" "fo = ombrix.Container(path=r'$work/fo.csv')"
run_statement "$field_y" "ombrix.plot(id=0x60, obj=fo.Altitude__m_)"
paste_statement "$field_y" "def alt_of(p):\n    return ombrix.Container(path=r'$work/' + p + '.csv').Altitude__m_\n"
paste_statement "$field_y" "for p in ('ta', 'tb'):\n    ombrix.plot(id=0x61, obj=alt_of(p))\n"
run_statement "$field_y" "spds = [ombrix.Container(path=r'$work/' + p + '.csv').Speed__kt_ for p in ('ta', 'tb', 'tc')]"
paste_statement "$field_y" 'for s in spds:\n    ombrix.plot(id=0x62, obj=s)\n'
paste_statement "$field_y" 'for s in spds[:2]:\n    ombrix.plot(id=0x64, obj=s)\n'
run_statement "$field_y" "tb_kmh = spds[1] * 1.852"
run_statement "$field_y" "ombrix.plot(id=0x63, obj=tb_kmh)"
run_statement "$field_y" "tc = ombrix.Container(path=r'$work/tc.csv')"
run_statement "$field_y" "ombrix.plot(id=0x86, obj=tc.Altitude__m_)"
run_statement "$field_y" "fb = ombrix.Container(path=r'$work/fb.csv')"
run_statement "$field_y" "ombrix.plot(id=0x84, obj=fb.Speed__kt_)"
run_statement "$field_y" "ombrix.synoptic(id=0x72, obj=fb.Speed__kt_, x=10, y=10, width=200, min=0, max=300)"
paste_statement "$field_y" "for p in ('ga', 'gb'):\n    g = ombrix.Container(path=r'$work/' + p + '.csv')\n    ombrix.synoptic(id=0x73, obj=g.Speed__kt_, min=0, max=300)\n"
run_statement "$field_y" "ombrix.synoptic(id=0x74, obj=alt_of('tc'), min=0, max=20000)"
run_statement "$field_y" "ombrix.synoptic(id=0x75, obj=alt_of('tb'), min=0, max=20000)"
wait_lines "$log" ' create_chart \[leave\]' 15 "$slow"
wait_settled

# Export to Python Script, all switches on (all pages, details, backup).
save_script_through_dialog "$work/exported\.py"
# Then the autosave.
autosave_now
no_failed_line
app_close
mv "$work/tc.csv" "$work/tc-moved.csv"

for script in "$work/exported.py" "$AUTOSAVE"; do
  name=$(basename "$script" .py)
  replay_script "$script" "$work/$name" "$work" <<'PY'
import ast, contextlib, io, os, sys
import numpy as np
import pandas as pd
script, work, out = sys.argv[1:]
text = open(script, encoding="utf-8").read()
tree = ast.parse(text)
calls = [node for node in ast.walk(tree) if isinstance(node, ast.Call)
         and isinstance(node.func, ast.Attribute) and getattr(node.func.value, "id", "") == "ombrix"]
# Every chart and gauge statement names its series by an object; a file's
# series never by its full name alone. Pages and chart settings carry an id
# but no series; a data tip names its series within its own chart.
shown = {}
for node in calls:
    keys = {k.arg: k.value for k in node.keywords}
    if node.func.attr in ("new_page", "set_page", "set_chart", "datatip") or not {"id", "name"} & keys.keys():
        continue
    assert "obj" in keys, "a statement by name alone: " + ast.unparse(node)
    shown.setdefault(ast.literal_eval(keys["id"]), []).append(ast.unparse(keys["obj"]))
# The script's openings of tc.csv: its own container's and one for the
# series of the freed containers.
opened = sorted(node.targets[0].id for node in ast.walk(tree) if isinstance(node, ast.Assign)
                and isinstance(node.value, ast.Call) and getattr(node.value.func, "attr", "") == "Container"
                and os.path.basename(node.value.keywords[0].value.value) == "tc.csv")
assert len(opened) == 2 and "tc" in opened, opened
record = next(name for name in opened if name != "tc")
import ombrix
try:
    ombrix.Container(path=work + "/tc.csv")
    raise SystemExit("tc.csv is still there")
except Exception as error:
    gone = str(error)
# The script's own lines are taken here and checked whole: replay_script
# fails on any "not restored" that reaches its output.
printed = io.StringIO()
workspace = {"__name__": "__main__"}
with contextlib.redirect_stdout(printed):
    exec(compile(text, script, "exec"), workspace)
said = sorted(line for line in printed.getvalue().splitlines() if "not restored" in line or "not opened again" in line)
want = sorted(["Series 'alt_ft' not restored: name 'k' is not defined",
               "Chart '0x82' ('alt_ft') not restored: name 'alt_ft' is not defined",
               "Series 'spd2' not restored: name 'np' is not defined",
               "Chart '0x83' ('spd2') not restored: name 'spd2' is not defined",
               "Series 'tb_kmh' not restored: name 'spds' is not defined",
               "Chart '0x63' ('tb_kmh') not restored: name 'tb_kmh' is not defined",
               "File 'tc' not opened again: " + gone,
               "Chart '0x86' ('Altitude [m]') not restored: name 'tc' is not defined",
               "File '%s' not opened again: %s" % (record, gone),
               "Chart '0x62' ('Speed [kt]') not restored: name '%s' is not defined" % record,
               "Chart '0x74' ('Altitude [m]') not restored: name '%s' is not defined" % record])
assert said == want, "\n".join(said)
# Each chart that came back: its series as (file, column, factor), in any order.
back = {0x81: [("fa", "Altitude [m]", 1.0)], 0x85: [("fa", "Speed [kt]", 1.852)],
        0x60: [("fo", "Altitude [m]", 1.0)], 0x61: [("ta", "Altitude [m]", 1.0), ("tb", "Altitude [m]", 1.0)],
        0x64: [("ta", "Speed [kt]", 1.0), ("tb", "Speed [kt]", 1.0)], 0x84: [("fb", "Speed [kt]", 1.0)],
        0x72: [("fb", "Speed [kt]", 1.0)], 0x73: [("ga", "Speed [kt]", 1.0), ("gb", "Speed [kt]", 1.0)],
        0x75: [("tb", "Altitude [m]", 1.0)]}
assert sorted(shown) == sorted(list(back) + [0x62, 0x63, 0x74, 0x82, 0x83, 0x86]), sorted(shown)
for chart, series in back.items():
    ombrix.save("%s-%x.png" % (out, chart), id=chart)
    left = list(series)
    assert len(shown[chart]) == len(left), (chart, shown[chart])
    for obj in shown[chart]:
        s = eval(obj, workspace)
        s.load()
        x, y = np.asarray(s.xdata), np.asarray(s.ydata)
        found = None
        for file, column, factor in left:
            frame = pd.read_csv("%s/%s.csv" % (work, file))
            if np.array_equal(x, frame["Time"]) and np.allclose(y, frame[column] * factor, rtol=1e-12, atol=0):
                found = (file, column, factor)
                break
        assert found is not None, "chart 0x%x: %s is none of %s" % (chart, obj, left)
        left.remove(found)
PY
  restored_charts "$work/$name" 81 85 60 61 64 84 72 73 75
done
echo "saved workspace app: ok"
