# One object with 200,000 attributes. As the workspace name "Big" it is a
# top-level row, which opens by itself: 200,000 rows below it. The driver
# counts the still window's CPU time, then types a line that moves the
# object under "Holder", where its row starts closed, and counts again.
# bench/idle_cpu.sh gives the empty window beside it.
Big = type("Big", (), {})()
Big.__dict__.update({f"a{_i:06d}": _i for _i in range(200_000)})
mark("expanded")
