"""Every chart kind of the data workspace, on four pages, made with the
module's chart commands from examples/flight.csv and the module's signal
generators.

In the window: run this file from the data workspace (F4) with the button
above the Python input that runs a script file, or type in the input

    exec(open("examples/every_chart.py").read())

from the source folder. The pages appear in the workspace's left column.

In module mode (no window) the same commands build the same pages, and a
file name given on the command line receives them all:

    PYTHONPATH=build/bin .venv/bin/python examples/every_chart.py charts.pdf
"""
import os
import sys

import ombrix

# The example's own folder, so that it runs from any working folder; in the
# window's Python input (no __file__) the working folder is the source folder.
folder = os.path.dirname(os.path.abspath(__file__)) if "__file__" in globals() else "examples"

# --- The data --------------------------------------------------------------
# A flight of one minute: altitude, airspeed and the flap lever (UP reads as
# 0, DOWN as 1), one sample every 0.1 s.
flight = ombrix.Container(path=os.path.join(folder, "flight.csv"))
del folder
altitude = flight.Altitude__m_
airspeed = flight.Airspeed__m_s_
flaps = flight.Flaps

# Signals made by the module over the same minute, 100 samples a second.
chirp = ombrix.create_chirp(xmin=0, xmax=60, xdiff=0.01, freq_start=0, freq_end=20)  # 0 Hz up to 20 Hz
response = ombrix.lowpass(chirp, tau=0.05)  # a first-order system's answer to the chirp
tones = ombrix.create_sine(freq=5, xmax=60) + ombrix.create_sine(freq=12, amplitude=0.5, xmax=60)
noise = ombrix.create_random(dist="normal", seed=7, ymin=0, ymax=1, xmax=60)
gear = ombrix.create_step(step=45, xmax=60)  # the gear goes down at 45 s
surface = ombrix.create_mesh_sinc(xdiff=1, zdiff=1)  # sin(r) / r over a 21 x 21 grid

# --- Page 1: time charts -----------------------------------------------------
ombrix.new_page(id=0x101, name="Flight")
ombrix.set_page(id=0x101, cols=2)
# Line chart: altitude on the left axis, airspeed on the right one.
ombrix.plot(id=0x11, obj=altitude, name="altitude")
ombrix.plot(id=0x11, obj=airspeed, name="airspeed", side="right")
ombrix.legend(0x11, 10, 10, 1)
# Boolean chart: one lane per series, a mark where the value is not 0.
ombrix.boolplot(id=0x12, obj=flaps, name="flaps")
ombrix.boolplot(id=0x12, obj=gear, name="gear")
ombrix.legend(0x12, 10, 10, 1)
# Cross plot: airspeed (y) against altitude (x), paired in time.
ombrix.crossplot(id=0x13, obj=altitude, name="altitude")
ombrix.crossplot(id=0x13, obj=airspeed, name="airspeed")
# Cross-correlation of the airspeed against the altitude, lag in samples.
ombrix.xcorrplot(id=0x14, obj=altitude, name="altitude")
ombrix.xcorrplot(id=0x14, obj=airspeed, name="airspeed")
# A flag and a mark replicated on every time chart.
ombrix.flag(x=30.0, text="flaps down")
ombrix.mark(45.0, 5.0, "gear down")

# --- Page 2: spectra ---------------------------------------------------------
ombrix.new_page(id=0x102, name="Spectra")
ombrix.set_page(id=0x102, cols=2)
# Bode pair: the first series is the input, each later one an output; the
# magnitude and phase charts come together.
ombrix.bode(id=0x21, obj=chirp, name="chirp")
ombrix.bode(id=0x21, obj=response, name="response")
# Spectrum of two tones, 5 Hz and 12 Hz.
ombrix.fft(id=0x22, obj=tones, name="tones")
# Spectrogram of the chirp: its frequency climbs with time.
ombrix.spectrogram(id=0x23, obj=chirp, name="chirp", nfft=256, overlap=0.5)

# --- Page 3: statistics and gauges ------------------------------------------
ombrix.new_page(id=0x103, name="Statistics")
ombrix.set_page(id=0x103, cols=2)
# Heat map: how often each (altitude, airspeed) pair occurs.
ombrix.heatmap(id=0x31, obj=altitude, name="altitude")
ombrix.heatmap(id=0x31, obj=airspeed, name="airspeed")
# Histogram as bars: normally distributed noise in 9 bins.
ombrix.hist(id=0x32, obj=noise, name="noise", nbins=9, type="bar")
# Histogram as a pie: the airspeed in 6 bins.
ombrix.hist(id=0x33, obj=airspeed, name="airspeed", nbins=6, type="pie")
# Synoptic chart: a gauge per series, showing its value at the workspace's
# time cursor as a bar between the limits given.
ombrix.synoptic(id=0x34, obj=altitude, name="altitude", width=300, min=800, max=1400)
ombrix.synoptic(id=0x34, obj=airspeed, name="airspeed", width=300, min=40, max=80, red=40, green=140, blue=90)
ombrix.synoptic(id=0x34, obj=flaps, name="flaps", width=300, min=0, max=1, red=200, green=120, blue=30)

# --- Page 4: 3D --------------------------------------------------------------
ombrix.new_page(id=0x104, name="3D")
ombrix.set_page(id=0x104, cols=2)
# 3D line: altitude over time, with the airspeed as depth (a left drag turns
# it about the vertical axis).
ombrix.plot3d(id=0x41, obj=altitude, name="altitude")
ombrix.plot3d(id=0x41, obj=airspeed, name="airspeed")
# 3D surface of a mesh (the chart gets an id of its own, returned here).
mesh_chart = ombrix.mesh(surface)

# Module mode: save every page into the file named on the command line
# (.pdf: one page each; .png: one picture each).
if __name__ == "__main__" and len(getattr(sys, "argv", [])) > 1 and sys.argv[1]:
    ombrix.save(sys.argv[1])
