# The scenario named by SCENARIO_FILE, in this workspace; a failure is marked
# ("failed <error>") for the driver, which then stops waiting.
import traceback

try:
    with open(os.environ["SCENARIO_FILE"]) as _f:
        exec(compile(_f.read(), os.environ["SCENARIO_FILE"], "exec"))
except BaseException as _e:
    traceback.print_exc()
    _marks.write(f"failed {type(_e).__name__}: {_e}\n")
