"""The time, altitude and airspeed of examples/flight.csv (named by
SCENARIO_DATA) as `t`, `altitude` and `airspeed`: the opening of the window
scenarios that plot a page, run with `ombrix` imported."""
import os

import numpy as np

data = np.genfromtxt(os.environ["SCENARIO_DATA"], delimiter=";", skip_header=1, usecols=(0, 1, 2))
t = data[:, 0].tolist()
altitude = ombrix.TimeSeries(t, data[:, 1].tolist())
airspeed = ombrix.TimeSeries(t, data[:, 2].tolist())
