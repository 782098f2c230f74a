"""Python's chart, page and object commands reach the real pages and charts in
module mode: a flight's series plotted on two pages with replicated objects, a
bookmark and a time window, then one chart closed."""
import pathlib

from module_api_support import run_python

FLIGHT = pathlib.Path(__file__).resolve().parents[3] / "examples" / "flight.csv"

SCENARIO = pathlib.Path(__file__).resolve().parents[2] / "support" / "workspace_scenario.py"

SCRIPT = """
import os
import ombrix
os.environ["SCENARIO_DATA"] = {csv!r}
exec(open({scenario!r}).read())
ombrix.flag(chart=77, y=2.5, text="gone")
print("--")
ombrix.save({png!r}, 77)
ombrix.close("page", 500)
ombrix.reset("zoom")
print("end")
"""


def test_flight_script_runs_against_real_pages(tmp_path):
    code = SCRIPT.format(csv=str(FLIGHT), scenario=str(SCENARIO), png=str(tmp_path / "closed.png"))
    result = run_python(code, tmp_path)
    assert result.stdout.splitlines() == [
        "--",
        "Chart or page '77' not found",
        "end",
    ]
    assert list(tmp_path.glob("closed.*")) == []
