"""Figures of one window bench scenario from its folder: frames.txt (one line
per drawn frame: start s, CPU ms, wall ms, render ms, tags), turns.txt (one
line per turn of the main loop: end s, turn ms) and marks.txt ("<name>
<time.monotonic()>" of the scenario's phases). Prints one line per
figure with its goal, '!' where the goal is missed:
    figures.py SCENARIO FOLDER
    figures.py pages FOLDER...   (one folder per run)"""
import os
import statistics
import sys

FRAME_GOAL_MS = 1000.0 / 60.0


class Frame:
    def __init__(self, line):
        parts = line.split()
        self.start = float(parts[0])
        self.cpu, self.wall, self.render = (float(p) for p in parts[1:4])
        self.tags = set(parts[4:])


def read_frames(folder):
    path = os.path.join(folder, "frames.txt")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [Frame(line) for line in f if line.strip()]


def read_marks(folder):
    marks = {}
    with open(os.path.join(folder, "marks.txt")) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                marks[parts[0]] = parts[1:]
    return marks


def between(frames, marks, name):
    t0, t1 = float(marks[name + ".start"][0]), float(marks[name + ".end"][0])
    return [f for f in frames if t0 <= f.start < t1]


def row(name, value, unit, goal_text, met, detail=""):
    mark = " " if met else "!"
    print(f"{name:34s} {value:10.2f} {unit:3s}{mark} {goal_text:22s} {detail}")


def median_cpu(frames):
    return statistics.median(f.cpu for f in frames)


def phase_row(name, frames, limit=None):
    cpu = median_cpu(frames)
    detail = (f"max {max(f.cpu for f in frames):.2f}, render {statistics.median(f.render for f in frames):.2f} ms, "
              f"{len(frames)} frames")
    goal = f"<= {limit:.1f} ms" if limit else "-"
    row(name, cpu, "ms", goal, limit is None or cpu <= limit, detail)
    return cpu


def line(frames, marks):
    # The baseline is the page of 10^3 samples in full: a chart across the
    # same pixels. Zoomed to 1 %, 10^3 samples are 10 points, not a chart's
    # width of them; that ratio is shown without a goal.
    for kind in ("smooth", "noisy"):
        cpus = {}
        for view in ("all", "1%"):
            for label in ("1e3", "1e5", "1e7"):
                name = f"line.{kind}.{label}.{view}"
                limit = FRAME_GOAL_MS if label == "1e7" else None
                cpus[label, view] = phase_row(name, between(frames, marks, name), limit)
        for view in ("all", "1%"):
            ratio = cpus["1e7", view] / cpus["1e3", "all"]
            row(f"line.{kind}.{view} 1e7/1e3.all", ratio, "x", "<= 2.0", ratio <= 2.0)
        ratio = cpus["1e7", "1%"] / cpus["1e3", "1%"]
        row(f"line.{kind}.1% 1e7/1e3.1%", ratio, "x", "-", True, "10 points against a chart's width")


def tree(frames, marks):
    t0 = float(marks["tree.built"][0])
    installs = [f for f in frames if f.start >= t0 and "tree.install" in f.tags]
    if not installs:
        row("tree.install.10k", float("nan"), "ms", "<= 16.7 ms", False, "no install frame")
        return
    worst = max(installs, key=lambda f: f.cpu)
    row("tree.install.10k frame", worst.cpu, "ms", f"<= {FRAME_GOAL_MS:.1f} ms", worst.cpu <= FRAME_GOAL_MS,
        f"{len(installs)} install frames, rebuild on the worker {float(marks['tree.rebuild_ms'][0]):.0f} ms"
        if "tree.rebuild_ms" in marks else f"{len(installs)} install frames")


def console(frames, marks):
    cpus = {}
    for size in ("1MB", "10MB", "100MB"):
        name = f"console.{size}"
        cpus[size] = phase_row(name, between(frames, marks, name))
    ratio = cpus["100MB"] / cpus["1MB"]
    row("console 100MB/1MB", ratio, "x", "<= 2.0", ratio <= 2.0)


def editor(frames, marks):
    tagged = [k for k, f in enumerate(frames) if "editor.colouring" in f.tags]
    if not tagged:
        row("editor.colour.10k frames", float("nan"), "", "-", False, "no colouring frame")
        return
    # The frame before the first tagged one loaded the file (or drew the
    # editor before it did): it counts towards the largest frame.
    first, last = tagged[0], tagged[-1]
    loading = frames[max(first - 1, 0) : last + 1]
    done = frames[last + 1].start if last + 1 < len(frames) else frames[last].start
    span_ms = (done - frames[first].start) * 1e3
    worst = max(loading, key=lambda f: f.cpu)
    row("editor.colour.10k frames", len(tagged), "", "-", True, f"{span_ms:.0f} ms until fully coloured")
    row("editor.colour.10k max frame", worst.cpu, "ms", f"<= {FRAME_GOAL_MS:.1f} ms", worst.cpu <= FRAME_GOAL_MS,
        f"median {median_cpu([frames[k] for k in tagged]):.2f} ms")


def export(frames, marks):
    result = {}
    for label in ("1e4", "1e6"):
        t0, t1 = float(marks[f"export.{label}.start"][0]), float(marks[f"export.{label}.end"][0])
        saves = [f for f in frames if t0 <= f.start < t1 and "chart.save" in f.tags]
        size = int(marks[f"export.{label}.size"][0])
        if not saves:
            row(f"export.pdf.{label} time", float("nan"), "ms", "-", False, "no export frame")
            return
        # The export frame's wall time, less a plain frame's.
        plain = statistics.median(f.wall for f in frames if t0 <= f.start < t1 and "chart.save" not in f.tags)
        ms = saves[0].wall - plain
        result[label] = (ms, size)
        row(f"export.pdf.{label} time", ms, "ms", "-", True, f"frame CPU {saves[0].cpu:.0f} ms")
        row(f"export.pdf.{label} size", size / 1e6, "MB", "-", True)
    t = result["1e6"][0] / result["1e4"][0]
    s = result["1e6"][1] / result["1e4"][1]
    row("export.pdf 1e6/1e4 time", t, "x", "<= 3.0", t <= 3.0)
    row("export.pdf 1e6/1e4 size", s, "x", "<= 3.0", s <= 3.0)


def idle(frames, marks):
    ticks, hz, t0, t1 = marks["idle"]
    share = 100.0 * int(ticks) / int(hz) / (float(t1) - float(t0))
    settle_s, settle_ticks = marks["idle.settle"]
    row("idle.page 30 s", share, "%", "<= 1 % of one core", share <= 1.0,
        f"after {settle_s} s for the hint's fade-out ({int(settle_ticks) / int(hz):.1f} CPU s)")
    for name, values in marks.items():
        if not name.startswith("idle.hover."):
            continue
        ticks, hz, seconds, settled = values
        share = 100.0 * int(ticks) / int(hz) / float(seconds)
        quiet = int(settled) < 120
        row(f"{name} {seconds} s", share, "%", "<= 1 % of one core", share <= 1.0 and quiet,
            f"pointer resting; quiet after {settled} s" if quiet else "never quiet within 120 s")


def tree_idle(frames, marks):
    for phase in ("expanded", "collapsed"):
        still_row(f"tree_idle.200k attributes {phase} still 10 s", marks[f"tree_idle.{phase}"])


TURN_GOAL_MS = 100.0
APPEAR_GROWTH_GOAL = 10.0


def read_turns(folder):
    """(answer time, turn ms) of every turn timed by window_turns."""
    path = os.path.join(folder, "turns.txt")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [tuple(float(p) for p in line.split()[:2]) for line in f if line.strip()]


def turns_row(name, turns, t0, t1, detail=""):
    # A turn belongs to the phase when it ended inside it.
    inside = [ms for at, ms in turns if t0 <= at <= t1]
    if not inside:
        row(name, float("nan"), "ms", f"<= {TURN_GOAL_MS:.0f} ms", False, "no turn timed")
        return
    worst = max(inside)
    row(name, worst, "ms", f"<= {TURN_GOAL_MS:.0f} ms", worst <= TURN_GOAL_MS,
        f"{len(inside)} turns, median {statistics.median(inside):.1f} ms" + detail)


def still_row(name, values):
    ticks, hz, seconds, settled = values
    share = 100.0 * int(ticks) / int(hz) / float(seconds)
    quiet = int(settled) < 120
    row(name, share, "%", "<= 1 % of one core", share <= 1.0 and quiet,
        f"still after {settled} s" if quiet else "never still within 120 s")


def fft(marks, folder):
    t0, t1 = float(marks["fft.start"][0]), float(marks["fft.end"][0])
    sent_s = float(marks["fft.sent"][0]) - t0
    turns_row("fft.200 charts max turn", read_turns(folder), t0, t1, f", sent in {sent_s:.1f} s")
    still_row("fft.200 charts still 10 s", marks["fft.idle"])


def pages(folders):
    """One folder per run; each run's turns from the first chart sent to the
    end of its stillness count."""
    appear = {}
    for folder in folders:
        marks = read_marks(folder)
        name = "pages." + marks["pages.run"][0]
        appear[name] = float(marks["pages.shown"][0]) - float(marks["pages.sent"][1])
        row(f"{name} appear", appear[name], "s", "-", True, "after the script sent its last chart")
        turns_row(f"{name} max turn", read_turns(folder), float(marks["pages.start"][0]), float("inf"))
        still_row(f"{name} still 10 s", marks["pages.idle"])
    if "pages.line.200" in appear and "pages.line.2000" in appear:
        growth = appear["pages.line.2000"] / appear["pages.line.200"]
        row("pages.line appear 2000/200", growth, "x", f"<= {APPEAR_GROWTH_GOAL:.0f}", growth <= APPEAR_GROWTH_GOAL)


MODEL_RUN_GOAL = 2.0


def model(folders):
    """The first folder holds module mode's figures and the SIGTERM check;
    each other one a window's RUN after LOAD, its turns timed."""
    marks = read_marks(folders[0])
    for folder in folders[1:]:
        run_marks = read_marks(folder)
        starts = [key for key in run_marks if key.endswith(".run.start")]
        if not starts:
            continue
        name = starts[0][len("model."):-len(".run.start")]
        t0 = float(run_marks[f"model.{name}.run.start"][0])
        t1 = float(run_marks[f"model.{name}.run.end"][0])
        load_s, run_s, blocks = marks[f"model.{name}.module"]
        inside = [ms for at, ms in read_turns(folder) if t0 <= at <= t1]
        if not inside:
            row(f"model.{name} RUN max turn", float("nan"), "s", "-", False, "no turn timed")
            continue
        worst = max(inside) / 1000.0
        ratio = worst / float(run_s)
        row(f"model.{name} RUN max turn", worst, "s", f"<= {MODEL_RUN_GOAL:.0f} x module run()",
            ratio <= MODEL_RUN_GOAL,
            f"module run() {float(run_s):.2f} s ({ratio:.2f} x), {blocks} blocks, {len(inside)} turns, "
            f"RUN to quiet {t1 - t0:.1f} s")
    for key, values in marks.items():
        if key.endswith(".sigterm"):
            status, seconds, ended = values
            row(f"{key[:-len('.sigterm')]} SIGTERM in RUN", float(seconds), "s", "exit 0, End of session",
                status == "0" and ended == "1", f"exit status {status}")


SCENES = {"line": line, "tree": tree, "tree_idle": tree_idle, "console": console, "editor": editor, "export": export,
          "idle": idle}

if __name__ == "__main__":
    scene = sys.argv[1]
    if scene == "pages":
        pages(sys.argv[2:])
    elif scene == "model":
        model(sys.argv[2:])
    elif scene == "fft":
        fft(read_marks(sys.argv[2]), sys.argv[2])
    else:
        SCENES[scene](read_frames(sys.argv[2]), read_marks(sys.argv[2]))
