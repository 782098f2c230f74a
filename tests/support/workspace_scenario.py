"""A flight's series plotted on two pages with replicated objects, a bookmark,
a time window and a kind not drawn yet, then chart 77 closed and two commands
aimed at it. Run with `ombrix` imported and SCENARIO_DATA naming
examples/flight.csv; shared by the module-mode test and the window test."""
import os

import numpy as np

data = np.genfromtxt(os.environ["SCENARIO_DATA"], delimiter=";", skip_header=1, usecols=(0, 1, 2))
t = data[:, 0].tolist()
altitude = ombrix.TimeSeries(t, data[:, 1].tolist())
airspeed = ombrix.TimeSeries(t, data[:, 2].tolist())
ombrix.plot(id=77, obj=altitude, name="Altitude")
ombrix.plot(id=77, obj=airspeed, name="Airspeed", side="right")
ombrix.new_page(name="Second", id=500)
ombrix.plot(id=78, obj=airspeed, name="Airspeed")
ombrix.flag(x=1.0, text="start")
ombrix.mark(2.0, 0.5, "band", 1, 2, 3)
ombrix.text(77, 1.0, 1000.0, "note")
ombrix.bookmark(1.0, 2.0)
ombrix.bookmark(1.0, 2.0)
ombrix.set("timelimits", 0.5, 3.0)
ombrix.fft(id=90, obj=altitude)
ombrix.close("chart", 77)
ombrix.set_chart(77, fit="linear", xlabel="gone")
ombrix.text(77, 1.0, 1.0, "gone")
