"""Python's chart, page and object commands reach the real pages and charts in
module mode: a flight's series plotted on two pages with replicated objects, a
bookmark and a time window, then one chart closed."""
import pathlib

from module_api_support import run_python

FLIGHT = pathlib.Path(__file__).resolve().parents[3] / "examples" / "flight.csv"

SCRIPT = """
import numpy as np
import ombrix as om
data = np.genfromtxt({csv!r}, delimiter=";", skip_header=1, usecols=(0, 1, 2))
t = data[:, 0].tolist()
altitude = om.TimeSeries(t, data[:, 1].tolist())
airspeed = om.TimeSeries(t, data[:, 2].tolist())
om.plot(id=77, obj=altitude, name="Altitude")
om.plot(id=77, obj=airspeed, name="Airspeed", side="right")
om.new_page(name="Second", id=500)
om.plot(id=78, obj=airspeed, name="Airspeed")
om.flag(x=1.0, text="start")
om.mark(2.0, 0.5, "band", 1, 2, 3)
om.text(77, 1.0, 1000.0, "note")
om.bookmark(1.0, 2.0)
om.bookmark(1.0, 2.0)
om.set("timelimits", 0.5, 3.0)
om.fft(id=90, obj=altitude)
om.close("chart", 77)
om.set_chart(77, fit="linear", xlabel="gone")
om.text(77, 1.0, 1.0, "gone")
om.flag(chart=77, y=2.5, text="gone")
print("--")
om.save({png!r}, 77)
om.close("page", 500)
om.reset("zoom")
print("end")
"""


def test_flight_script_runs_against_real_pages(tmp_path):
    code = SCRIPT.format(csv=str(FLIGHT), png=str(tmp_path / "closed.png"))
    result = run_python(code, tmp_path)
    assert result.stdout.splitlines() == [
        "--",
        "Chart or page '77' not found",
        "end",
    ]
    assert list(tmp_path.glob("closed.*")) == []
