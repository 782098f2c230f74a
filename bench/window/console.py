# With the console shown (the driver picks its view), output of 1, 10 and then 100 MB in all, written in 100 KB pieces of 100-byte
# lines: the console's frames after each amount has been shown.
import sys

_line = ("console bench line " * 6)[:99] + "\n"
_piece = _line * 1000  # 100 KB
_written = 0
wait_for_driver()
for _label, _total in (("1MB", 1_000_000), ("10MB", 10_000_000), ("100MB", 100_000_000)):
    while _written < _total:
        sys.stdout.write(_piece)
        _written += len(_piece)
    sys.stdout.flush()
    measure(f"console.{_label}", 2.0, 3.0)
mark("done")
