# 10k series in the interpreter's workspace: the data tree rebuilds on the
# worker when this job ends and installs the new root on the main thread
# (frames tagged tree.install). The driver waits for that frame.
_grid = {"xmin": 0.0, "xmax": 99.0, "xdiff": 1.0}
for _i in range(10_000):
    globals()[f"series_{_i:05d}"] = ombrix.create_sine(**_grid)
mark("tree.built")
