# A page of 4 line charts (10^5 noisy samples each) left alone: the driver
# counts the process's CPU time over 30 s once the page is shown, then over
# 10 s with the pointer resting at each of nine points of the page, on a
# legend, the time bar, the tree, the ribbon, the left bar, the model canvas
# and its toolbar.
_grid = {"xmin": 0.0, "xmax": 999.99, "xdiff": 0.01}
_series = [ombrix.create_random(dist="normal", seed=_i + 1, **_grid) for _i in range(4)]
ombrix.new_page(name="idle", id=600)
for _i, _s in enumerate(_series):
    ombrix.plot(id=6000 + _i, obj=_s, name=f"s{_i}")
hold(1.0)
mark("shown")
