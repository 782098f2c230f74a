"""An autosave replayed in a fresh interpreter: series of the opened file,
series made in Python without a record and a model's result, plotted on five
pages. The script brings back every chart whose series come from the file,
prints one line for each chart it cannot restore, with why, and ends without
an exception."""
import re

from conftest import SOURCE
from model_files import block, link, write_model
from module_api_support import REPLAY_WORKSPACE, SAVE_WORKSPACE, run_python, workspace_pages

BUILD = """
import ombrix, _ombrix_probe as p
p.run_text("flight = ombrix.Container(path={flight!r})", True)
# The script editor and a model run bind names the data part never writes.
p.run_text("chirp = ombrix.create_chirp(xmin=0, xmax=60, xdiff=0.01, freq_start=0, freq_end=20)", False)
p.run_text("mainsys = ombrix.Model({model!r}).run()", False)
p.host_update()
ombrix.new_page(id=0x101, name='altitude')
ombrix.plot(id=0x11, obj=flight.Altitude__m_)
ombrix.new_page(id=0x102, name='speed and flaps')
ombrix.plot(id=0x12, obj=flight.Airspeed__m_s_)
ombrix.plot(id=0x13, obj=flight.Flaps)
ombrix.new_page(id=0x103, name='chirp')
ombrix.plot(id=0x14, obj=chirp)
ombrix.fft(id=0x15, obj=chirp)
ombrix.new_page(id=0x104, name='model')
ombrix.plot(id=0x16, obj=mainsys.sine)
ombrix.new_page(id=0x105, name='mixed')
ombrix.plot(id=0x17, obj=flight.Altitude__m_)
ombrix.plot(id=0x18, obj=chirp)
ombrix.plot(id=0x19, obj=flight.Flaps)
"""

SAVE = SAVE_WORKSPACE
REPLAY = REPLAY_WORKSPACE

FROM_FILE = {0x11, 0x12, 0x13, 0x17, 0x19}
# Each chart the script cannot restore: what its legend shows first, and why.
SKIPPED = {0x14: "chirp", 0x15: "chirp", 0x16: "mainsys.sine", 0x18: "chirp"}
WHY = {"chirp": "'chirp' was last set by a command the window does not record",
       "mainsys.sine": "it was made in Python and no variable holds it now"}


listing = workspace_pages


def charts(pages):
    return {chart["key"]: [s["name"] for s in chart["series"]] for page in pages for chart in page["charts"]}


def test_autosave_restores_every_chart_whose_names_exist(tmp_path):
    model = write_model(tmp_path / "sine.json", [block("sinewave", 1, frequency=2.0, phase=0.0),
                                                 block("to_workspace", 2, name="sine")], [link(1, 2)])
    flight = str(SOURCE / "examples" / "flight.csv")
    autosave = tmp_path / "autosave_20261215_101500.py"
    built = listing(run_python(BUILD.format(flight=flight, model=str(model)) + SAVE.format(path=str(autosave)),
                               tmp_path))
    assert [page["name"] for page in built] == ["altitude", "speed and flaps", "chirp", "model", "mixed"]
    assert set(charts(built)) == FROM_FILE | set(SKIPPED)

    replay = run_python(REPLAY.format(script=str(autosave)) + SAVE.format(path=str(tmp_path / "again.py")),
                        tmp_path, check=False)
    assert replay.returncode == 0, replay.stderr
    assert "Traceback" not in replay.stderr, replay.stderr
    restored = listing(replay)
    assert [page["name"] for page in restored] == [page["name"] for page in built]
    got = charts(restored)
    assert {key: got.get(key) for key in FROM_FILE} == {key: charts(built)[key] for key in FROM_FILE}
    assert not set(got) & set(SKIPPED)

    lines = [line for line in replay.stdout.splitlines() if "not restored" in line]
    assert sorted(lines) == sorted(f"Chart '{key:#x}' ({name!r}) not restored: {WHY[name]}"
                                   for key, name in SKIPPED.items())


def test_each_chart_sits_in_a_guard_of_its_own(tmp_path):
    model = write_model(tmp_path / "sine.json", [block("sinewave", 1, frequency=2.0, phase=0.0),
                                                 block("to_workspace", 2, name="sine")], [link(1, 2)])
    flight = str(SOURCE / "examples" / "flight.csv")
    autosave = tmp_path / "autosave.py"
    run_python(BUILD.format(flight=flight, model=str(model)) + SAVE.format(path=str(autosave)), tmp_path)
    script = autosave.read_text()
    # One guard per chart, each holding that chart's statements indented.
    guards = re.findall(r"^try:\n((?:    .*\n|\n)+?)except Exception as error:\n"
                        r"    print\('Chart %r \(%r\) not restored: %s' % \('(.*)', '.*', error\)\)$", script, re.M)
    assert len(guards) == len(FROM_FILE) + len(SKIPPED)
    for body, message in guards:
        key = re.search(r"id=(0x[0-9a-f]+)", body)
        # A chart the script cannot name raises its reason in place of its line.
        assert key is None or message == key.group(1)
    assert "ombrix.new_page(id=0x101, name='altitude')\n" in script
