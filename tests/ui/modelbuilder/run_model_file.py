"""Opens a model file with ombrix.Model in module mode, runs it and writes
what came back as JSON: the number of blocks and every result series as
[times, values]."""
import json
import re
import sys

import ombrix

model = ombrix.Model(sys.argv[1])
blocks = int(re.match(r"(\d+) blocks", repr(model)).group(1))
result = model.run()
series = {name: [s.xdata.to_list(), s.ydata.to_list()] for name, s in vars(result).items()}
with open(sys.argv[2], "w", encoding="utf-8") as out:
    json.dump({"blocks": blocks, "series": series}, out)
