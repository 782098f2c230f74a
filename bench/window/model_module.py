"""Module mode's load and run of a model file, timed: prints
"<load s> <run s> <blocks>".
    model_module.py PATH"""
import re
import sys
import time

import ombrix

t0 = time.perf_counter()
model = ombrix.Model(sys.argv[1])
t1 = time.perf_counter()
model.run()
t2 = time.perf_counter()
blocks = int(re.match(r"(\d+) blocks", repr(model)).group(1))
print(f"{t1 - t0:.3f} {t2 - t1:.3f} {blocks}")
