# A page of 4 line charts, one series each, for 10^3, 10^5 and 10^7 samples,
# smooth (a sine) and noisy (normal noise): frames with the whole series in
# view, then zoomed to its first 1 %. The first pass (summaries) is left out
# by a settling hold before each measurement.
SIZES = (("1e3", 1_000), ("1e5", 100_000), ("1e7", 10_000_000))
SPAN = 1000.0

page_id = 900
for kind in ("smooth", "noisy"):
    for label, n in SIZES:
        grid = {"xmin": 0.0, "xmax": SPAN * (n - 1) / n, "xdiff": SPAN / n}
        if kind == "smooth":
            series = [ombrix.create_sine(freq=0.01 * (i + 1), **grid) for i in range(4)]
        else:
            series = [ombrix.create_random(dist="normal", seed=i + 1, **grid) for i in range(4)]
        page_id += 1
        ombrix.new_page(name=f"{kind} {label}", id=page_id)
        for i, s in enumerate(series):
            ombrix.plot(id=page_id * 10 + i, obj=s, name=f"s{i}")
        ombrix.set("timelimits", 0.0, SPAN)
        measure(f"line.{kind}.{label}.all", 2.0, 3.0)
        ombrix.set("timelimits", 0.0, SPAN / 100)
        measure(f"line.{kind}.{label}.1%", 1.5, 3.0)
        ombrix.del_page(id=page_id)
        del series, s
mark("done")
