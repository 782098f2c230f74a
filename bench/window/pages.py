# One page of many charts, each plotting the same series of 10^5 samples, sent
# by the script as fast as it can; the run is named by SCENARIO_RUN ("line.200":
# 200 line charts, "line.2000", "fft.200"). The script then returns; the driver
# waits until the window has made every chart and drawn them ("appear" time),
# then until the window is still, and counts its CPU time. The loop's turns
# are timed from outside throughout (window_turns).
SAMPLES = 100_000
RUN = os.environ["SCENARIO_RUN"]
KIND, COUNT = RUN.split(".")[0], int(RUN.split(".")[1])

signal = ombrix.create_sine(freq=5, xmin=0.0, xmax=(SAMPLES - 1) * 0.001, xdiff=0.001)
hold(2.0)
make = ombrix.fft if KIND == "fft" else ombrix.plot
mark("pages.start")
ombrix.new_page(name=f"{KIND} {COUNT}", id=501)
for c in range(COUNT):
    make(id=5_010_000 + c, obj=signal, name=f"c{c}")
_marks.write(f"pages.sent {time.monotonic():.6f} {time.time():.6f}\n")
