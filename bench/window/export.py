# A page of 4 line charts of noisy series, 10^4 and then 10^6 samples each,
# saved to PDF by the window's page printer (ombrix.save with the page's id;
# the frame that saves is tagged chart.save). The file's size goes to the marks.
import os

_folder = os.environ["SCENARIO_WORK"]
for _page, _label, _n in ((701, "1e4", 10_000), (702, "1e6", 1_000_000)):
    _grid = {"xmin": 0.0, "xmax": 1000.0 * (_n - 1) / _n, "xdiff": 1000.0 / _n}
    _series = [ombrix.create_random(dist="normal", seed=_i + 1, **_grid) for _i in range(4)]
    ombrix.new_page(name=f"export {_label}", id=_page)
    for _i, _s in enumerate(_series):
        ombrix.plot(id=_page * 10 + _i, obj=_s, name=f"s{_i}")
    ombrix.set("timelimits", 0.0, 1000.0)
    hold(2.0)
    _path = os.path.join(_folder, f"page_{_label}.pdf")
    mark(f"export.{_label}.start")
    ombrix.save(_path, id=_page)
    for _ in range(1200):
        if os.path.exists(_path):
            break
        hold(0.05)
    hold(1.0)
    mark(f"export.{_label}.end")
    _marks.write(f"export.{_label}.size {os.path.getsize(_path)}\n")
    ombrix.del_page(id=_page)
    del _series, _s
mark("done")
