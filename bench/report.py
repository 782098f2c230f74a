"""Joins our figures and the peers' by name and prints one table: best wall
times, peak RSS of the process that ran the figure, and ours / peer for both.
A ratio above its goal (1.5; 1.0 for delimited text) is marked with '!'.
A figure of ours named "<figure>/<baseline>" is a baseline that our own
programs measure; it stands in the peer column of <figure>, with goals of its
own (GOALS: time and RSS, None where the row sets none)."""
import math
import os
import sys


def read(path):
    figures = {}
    with open(path) as f:
        for line in f:
            parts = line.strip().split("\t")
            if len(parts) == 3:
                figures[parts[0]] = (float(parts[1]), int(parts[2]) / 1024.0)
    return figures


# Figures of ours set against a smaller one of ours: (figure, base, goal for
# figure / base).
SCALING = [
    ("text_editor.set_text.10MB", "text_editor.set_text.1MB", 12.0),
    ("text_editor.get_text.10MB", "text_editor.get_text.1MB", 12.0),
    ("text_editor.type.100k_lines", "text_editor.type.1k_lines", 2.0),
    ("text_editor.frame.100k_lines", "text_editor.frame.1k_lines", 2.0),
    ("series_line.noisy.1e7.all.null", "series_line.noisy.1e4.all.null", 2.0),
    ("series_line.smooth.1e7.all.null", "series_line.smooth.1e4.all.null", 2.0),
    ("series_line.noisy.1e7.all.screen", "series_line.noisy.1e4.all.screen", 2.0),
    ("series_line.smooth.1e7.all.screen", "series_line.smooth.1e4.all.screen", 2.0),
    ("series_line.noisy.1e7.1%.null", "series_line.noisy.1e4.all.null", 2.0),
    ("xcorr.fast.1e6", "xcorr.fast.1e5", 15.0),
    ("xcorr_chart.set_view_x.1e6", "xcorr_chart.set_view_x.1e5", 15.0),
    ("spectral_chart.bode.set_view_x.1e7", "spectral_chart.bode.set_view_x.1e6", 12.0),
    ("spectral_chart.fft.set_view_x.1e7", "spectral_chart.fft.set_view_x.1e6", 12.0),
    ("spectral_chart.spectrogram.set_view_x.1e7", "spectral_chart.spectrogram.set_view_x.1e6", 12.0),
    ("spectral_chart.heatmap.set_view_x.1e7", "spectral_chart.heatmap.set_view_x.1e6", 12.0),
    ("spectral_chart.hist.set_view_x.1e7", "spectral_chart.hist.set_view_x.1e6", 12.0),
    ("spectral_chart.draw_cells.1e7", "spectral_chart.draw_cells.1e5", 2.0),
    ("main_window.idle_pass.x100", "main_window.empty_frame.x100", 5.0),
    ("tree.rebuild.50k", "tree.rebuild.10k", 6.0),
    # A steady frame of a 300² mesh fills the kept faces: a fifth of the first.
    ("mesh_chart.steady.300", "mesh_chart.first.300", 0.2),
    ("console.frame.100MB", "console.frame.1MB", 2.0),
    ("console.frame_new_line.100MB", "console.frame_new_line.1MB", 2.0),
    # Model.run per step flat within 20 % from 10^4 to 10^6 steps.
    ("model_run_1e5", "model_run_1e4", 12.0),
    ("model_run_1e6", "model_run_1e4", 120.0),
    # One group's listing per member flat within 2x from 10^3 to 2*10^4 members.
    *[(f"hdf5_wide_2e4.{layout}.{step}", f"hdf5_wide_1e3.{layout}.{step}", 40.0)
      for layout in ("latest", "track_order", "default") for step in ("open", "check")],
]

# Figures of ours held to a time of their own: (figure, goal in seconds).
LIMITS = [
    ("tree.install.10k", 1.0 / 60.0),
    ("text_editor.colour.100KB_line", 0.010),
    ("modelbuilder.route.open", 0.002),
    ("modelbuilder.route.walled_in", 0.002),
    ("modelbuilder.fdgl.100_blocks", 0.050),
    ("page.frame.smooth.8x5x1e6", 1.0 / 60.0),
    ("page.frame.noisy.8x5x1e6", 1.0 / 60.0),
    # A chart's frame with hundreds of flag labels placed clear of each other.
    ("chart_flags.frame.1x400", 1.0 / 60.0),
    ("chart_flags.frame.4x150", 1.0 / 60.0),
    ("chart_flags.frame.1x400.panning", 1.0 / 60.0),
    # An appending thread never waits for a whole frame (60 Hz).
    ("console.append.wait_p999", 1.0 / 60.0),
]


# Figures of ours against a smaller one of ours by the time added per call:
# (figure, base, calls per figure, goal in seconds per call).
ADDED = [
    ("plot_unnamed_ws1e4_x100", "plot_unnamed_ws10_x100", 100, 0.010),
    ("modelbuilder.canvas.500_blocks", "modelbuilder.canvas.empty", 1, 0.004),
]


# A goal no ratio exceeds: the row is reported, not judged.
REPORTED = math.inf

GOALS = {
    # Decoding one parameter against reading the recording's bytes.
    "dfd.decode/read_bytes": (2.0, None),
    # Decoding's peak against holding its samples plus one block.
    "dfd.decode/samples_block": (None, 1.1),
}
# Loading one dataset of a file without a time axis, every column of a
# Parquet file, same-axis arithmetic and the spectrum against their peers.
GOALS["hdf5_1e7.load_one"] = (1.1, 1.2)
# A fresh process's first load of one dataset, its file's check included.
GOALS["hdf5.first_load"] = (1.1, None)
# Model.run against the same model as a plain Python loop and as its
# generated C compiled with -O2.
for _size in ("1e4", "1e5", "1e6"):
    GOALS[f"model_run_{_size}/python_loop"] = (0.3, None)
    GOALS[f"model_run_vs_c_{_size}/generated_c"] = (3.0, None)
# The model builder's LOAD against the block library's load of the same file.
GOALS["modelbuilder.load.nested_40000/module"] = (2.0, None)
GOALS["modelbuilder.load.refs_311111/module"] = (2.0, None)
GOALS["mat_v5.load_one"] = (1.1, 1.2)
# Charts with flags against the same charts without: a frame, and the PNG
# that ombrix.save writes.
for _figure in ("frame.1x5", "frame.1x50", "frame.1x200", "frame.1x400", "frame.1x400.panning", "frame.4x150",
                "save.600"):
    GOALS[f"chart_flags.{_figure}/no_flags"] = (4.0, 1.5)
GOALS["parquet_1e7.load_all"] = (1.1, None)
GOALS["series_add_same_axis_1e7"] = (1.2, None)
GOALS["fftdata_2p20"] = (1.2, None)
GOALS["fftdata_1e7"] = (1.2, None)
# Single passes over 10^7 samples: the extremes (NaN passed over as
# numpy's nanmax and nanmin do) and a histogram of 8 bins.
for _figure in ("series_max_1e7", "series_min_1e7", "series_max_nan_1e7", "series_min_nan_1e7", "histdata_8_1e7"):
    GOALS[_figure] = (1.2, None)
# Every column of a delimited file: in one batch well ahead of the peers; one
# series after the other (a pass each, the time parsed again) within 1.5x pandas.
for _stem in ("csv_1e6", "csv_1e7"):
    for _peer in ("pandas", "pyarrow"):
        GOALS[f"{_stem}.load_all_batch/{_peer}"] = (0.8, 1.0)
    GOALS[f"{_stem}.load_all/pandas"] = (1.5, 1.0)
# Calendar stamps of delimited text within pandas' parse; pyarrow parses them
# on several threads, reported.
GOALS["csv_stamps_1e6.load_one/pyarrow"] = (REPORTED, None)
# numpy reading a series' values through the Array's view: np.mean against
# numpy's mean of an ndarray, np.asarray against a copy of the ndarray. The
# Array's element operators at 10^6 are reported.
for _size, _calls in (("1e5", 100), ("1e6", 10), ("1e7", 1)):
    GOALS[f"numpy_mean_ydata_{_size}_x{_calls}"] = (2.0, None)
    GOALS[f"numpy_asarray_ydata_{_size}_x{_calls}"] = (1.5, None)
GOALS["array_mul_scalar_1e6_x10"] = (REPORTED, None)
GOALS["array_add_1e6_x10"] = (REPORTED, None)


def goals(name):
    if name in GOALS:
        return GOALS[name]
    g = 1.0 if name.startswith("csv") else 1.5
    return g, g


def ratio(o, p, limit):
    if o is None or not p or limit is None:
        return f"{'-':>9s} "
    r = o / p
    return f"{r:9.2f}{'!' if r > limit else ' '}"


def goal_cell(g):
    return f"{'-':>5s}" if g == REPORTED else f"{g:5.1f}"


def cell(v, fmt):
    return format(v, fmt) if v is not None else f"{'-':>{fmt.split('.')[0]}s}"


def main(ours_path, peer_path):
    ours, peer = read(ours_path), read(peer_path)
    for name in [n for n in ours if "/" in n]:
        peer[name] = ours.pop(name)
    print(f"cores: {os.cpu_count()}   ratio = ours / peer, '!' above its goal")
    print(f"{'figure':28s} {'ours s':>9s} {'peer s':>9s} {'time':>10s} "
          f"{'ours MB':>8s} {'peer MB':>8s} {'RSS':>10s} {'goal':>5s}")
    # A peer figure named "<figure>/<peer>" compares with our "<figure>".
    rows = sorted(set(peer) | (set(ours) - {n.split("/")[0] for n in peer}))
    for name in rows:
        o, p = ours.get(name.split("/")[0], (None, None)), peer.get(name, (None, None))
        tg, rg = goals(name)
        print(f"{name:28s} {cell(o[0], '9.4f')} {cell(p[0], '9.4f')} {ratio(o[0], p[0], tg)} "
              f"{cell(o[1], '8.0f')} {cell(p[1], '8.0f')} {ratio(o[1], p[1], rg)} {goal_cell(tg or rg)}")

    scaling = [(f, b, g) for f, b, g in SCALING if f in ours and b in ours]
    if scaling:
        print(f"\n{'scaling':28s} {'base':28s} {'ratio':>10s} {'goal':>5s}")
        for f, b, g in scaling:
            print(f"{f:28s} {b:28s} {ratio(ours[f][0], ours[b][0], g)} {g:5.1f}")

    added = [(f, b, n, g) for f, b, n, g in ADDED if f in ours and b in ours]
    if added:
        print(f"\n{'added per call':28s} {'base':28s} {'ms':>10s} {'goal':>5s}")
        for f, b, n, g in added:
            d = (ours[f][0] - ours[b][0]) / n
            print(f"{f:28s} {b:28s} {d * 1e3:9.3f}{'!' if d > g else ' '} {g * 1e3:5.1f}")

    limits = [(f, g) for f, g in LIMITS if f in ours]
    if limits:
        print(f"\n{'limit':28s} {'ours s':>9s} {'goal s':>9s}")
        for f, g in limits:
            t = ours[f][0]
            print(f"{f:28s} {t:9.4f}{'!' if t > g else ' '}{g:9.4f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
