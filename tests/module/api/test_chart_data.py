"""fftdata, histdata, heatmapdata and the three fits against numpy and scipy:
windows, bin and cell limits, refusals and the printed formulas."""
import json
import math
import sys

import numpy as np
import pandas as pd
import pytest
import scipy.stats

from module_api_support import om, probe, run_python, session_home  # noqa: F401 (fixtures)

LOWEST = -sys.float_info.max
HIGHEST = sys.float_info.max


def series(om, x, y):
    return om.TimeSeries([float(v) for v in x], [float(v) for v in y])


def window(x, ini=LOWEST, end=HIGHEST):
    """[first, last + 1) as the functions pick it: first held at n - 1."""
    n = len(x)
    first = min(int(np.searchsorted(x, ini, "left")), max(n - 1, 0))
    return first, int(np.searchsorted(x, end, "right"))


# --------------------------------------------------------------------- fftdata

def fft_reference(x, y):
    n = len(y)
    size = 1 << (n - 1).bit_length()
    amp = np.abs(np.fft.fft(np.pad(y, (0, size - n))))[: size // 2] * np.pi / size
    steps = np.sort(np.diff(x[: min(10, n)]))
    dt = steps[(len(steps) - 1) // 2]
    return np.arange(size // 2) / (size * dt), amp


def sine_axis(n, dt, jitter, seed):
    rng = np.random.default_rng(seed)
    x = np.arange(n) * dt + rng.uniform(-jitter, jitter, n) * dt
    y = np.sin(2 * np.pi * 7.0 * x) + 0.3 * np.cos(2 * np.pi * 19.0 * x) + rng.normal(0, 0.1, n)
    return x, y


@pytest.mark.parametrize("n, dt, jitter, ini, end", [
    (3, 0.01, 0.0, None, None),
    (5, 0.01, 0.2, None, None),
    (9, 0.002, 0.3, None, None),
    (10, 0.01, 0.0, None, None),
    (16, 0.01, 0.0, None, None),
    (17, 0.01, 0.1, None, None),
    (100, 0.001, 0.2, 0.0105, 0.0805),
    (1000, 0.01, 0.0, 2.5, 7.25),
    (1024, 0.005, 0.3, None, None),
])
def test_fftdata_matches_numpy(om, n, dt, jitter, ini, end):
    x, y = sine_axis(n, dt, jitter, seed=n)
    ts = series(om, x, y)
    kwargs = {k: v for k, v in (("ini", ini), ("end", end)) if v is not None}
    freq, amp = om.fftdata(ts, **kwargs)
    first, last = window(x, kwargs.get("ini", LOWEST), kwargs.get("end", HIGHEST))
    ref_freq, ref_amp = fft_reference(x[first:last], y[first:last])
    assert len(freq) == len(amp) == len(ref_freq)
    np.testing.assert_allclose(freq, ref_freq, rtol=1e-12)
    np.testing.assert_allclose(amp, ref_amp, rtol=1e-9, atol=1e-12 * ref_amp.max())


def test_fftdata_bins_of_a_cosine(om):
    # 16 samples at 0.01 s: bins 6.25 Hz apart; a cosine on bin 2 gives pi/2.
    x = np.arange(16) * 0.01
    freq, amp = om.fftdata(series(om, x, np.cos(2 * np.pi * 12.5 * x)))
    assert freq == pytest.approx([k * 6.25 for k in range(8)], rel=1e-12)
    assert amp[2] == pytest.approx(math.pi / 2, rel=1e-12)


@pytest.mark.parametrize("n", [3, 4, 6, 9])
def test_fftdata_short_window_reads_only_its_own_times(om, n):
    # Steps of 0.1 inside the window, of 100 after it: the period estimate
    # must come from the window alone.
    x = np.concatenate([np.arange(n) * 0.1, (n - 1) * 0.1 + 100.0 * np.arange(1, 12)])
    y = np.arange(len(x), dtype=float)
    freq, _ = om.fftdata(series(om, x, y), end=(n - 1) * 0.1 + 1.0)
    size = 1 << (n - 1).bit_length()
    assert freq[1] == pytest.approx(1.0 / (size * 0.1), rel=1e-12)


# -------------------------------------------------------------------- histdata

def hist_reference(y, bins):
    lo, hi = y.min(), y.max()
    w = (hi - lo) / bins
    edges = lo + np.arange(bins) * w
    index = np.where(y <= edges[0], 0, np.minimum(bins - 1, np.floor((y - edges[0]) / w))).astype(int)
    return np.bincount(index, minlength=bins).astype(float)


@pytest.mark.parametrize("nbins, bins", [(None, 8), (1, 3), (0, 3), (-5, 3), (3, 3), (4, 4), (16, 16),
                                         (1000, 1000), (5000, 1000)])
def test_histdata_counts_match_numpy(om, nbins, bins):
    rng = np.random.default_rng(bins)
    # Multiples of 1/8 between 0 and 64: the edges and the bin arithmetic are exact.
    y = np.concatenate([[0.0, 64.0], rng.integers(0, 513, 2000) / 8.0])
    x = np.arange(len(y)) * 0.5
    kwargs = {} if nbins is None else {"nbins": nbins}
    result = om.histdata(series(om, x, y), **kwargs)
    assert len(result) == bins
    counts = np.array([c for _, c in result])
    np.testing.assert_array_equal(counts, hist_reference(y, bins))
    np.testing.assert_array_equal(counts, np.histogram(y, bins, range=(y.min(), y.max()))[0])
    assert all(isinstance(label, str) for label, _ in result)


def test_histdata_labels_and_window(om):
    # Times 0..11, values 0..8 on times 2..10: the window [1.5, 10] holds them.
    x = np.arange(12.0)
    y = np.array([100.0, -100.0] + list(range(9)) + [100.0])
    result = om.histdata(series(om, x, y), ini=1.5, end=10.0, nbins=4)
    assert result == (("<2.0", 2.0), ("[2.0,4.0)", 2.0), ("[4.0,6.0)", 2.0), (">6.0", 3.0))


# ----------------------------------------------------------------- heatmapdata

def heatmap_reference(ax, ay, bx, by, cols, rows):
    j = np.searchsorted(bx, ax, "left")
    keep = j < len(bx)
    a, b = ay[keep], by[j[keep]]
    dx = (ay.max() - ay.min()) / (cols - 1)
    dy = (by.max() - by.min()) / (rows - 1)
    xedges = ay.min() + np.arange(cols + 1) * dx
    yedges = by.min() + np.arange(rows + 1) * dy
    counts, _, _ = np.histogram2d(a, b, bins=[xedges, yedges])
    return counts.T


def integer_signal(rng, n, cells, scale, offset):
    # Whole steps of a power-of-two scale covering exactly cells - 1 steps.
    v = rng.integers(0, cells, n).astype(float)
    v[:2] = [0, cells - 1]
    rng.shuffle(v)
    return v * scale + offset


@pytest.mark.parametrize("cols, rows, used_cols, used_rows, b_shift, b_stop", [
    (None, None, 30, 30, 0.0, None),
    (2, 7, 3, 7, 0.0, None),
    (-4, 3, 3, 3, 0.25, None),
    (12, 5000, 12, 1000, 0.3, None),
    (5000, 9, 1000, 9, 0.0, 0.6),
    (17, 4, 17, 4, 0.7, 0.5),
])
def test_heatmapdata_matches_histogram2d(om, cols, rows, used_cols, used_rows, b_shift, b_stop):
    rng = np.random.default_rng(used_cols * 1000 + used_rows)
    n = 3000
    ax = np.arange(n) * 0.001
    bx = np.arange(n) * 0.001 + b_shift * 0.001
    if b_stop is not None:
        bx = bx[: int(n * b_stop)]
    ay = integer_signal(rng, n, used_cols, 0.25, -3.0)
    by = integer_signal(rng, len(bx), used_rows, 2.0, 10.0)
    by[len(bx) // 2:] = by[len(bx) // 2:][::-1]
    kwargs = {k: v for k, v in (("cols", cols), ("rows", rows)) if v is not None}
    grid, xlabels, ylabels = om.heatmapdata(series(om, ax, ay), series(om, bx, by), **kwargs)
    assert len(grid) == used_rows and all(len(row) == used_cols for row in grid)
    assert len(xlabels) == used_cols and len(ylabels) == used_rows
    np.testing.assert_array_equal(np.array(grid), heatmap_reference(ax, ay, bx, by, used_cols, used_rows))


def test_heatmapdata_labels_count_from_the_minimum(om):
    x = np.arange(9.0)
    grid, xlabels, ylabels = om.heatmapdata(series(om, x, x + 5.0), series(om, x, [0, 1, 2, 3, 4, 3, 2, 1, 0]),
                                            cols=3, rows=3)
    assert xlabels == ("<4.0", "[4.0,8.0)", ">8.0")
    assert ylabels == ("<2.0", "[2.0,4.0)", ">4.0")
    assert grid == ((2.0, 1.0, 1.0), (2.0, 2.0, 0.0), (0.0, 1.0, 0.0))


def test_heatmapdata_constant_series_is_refused(om):
    x = np.arange(10.0)
    with pytest.raises(ValueError, match="^It was not possible to compute the heatmap with selected range$"):
        om.heatmapdata(series(om, x, np.sin(x)), series(om, x, np.full(10, 2.0)))


# ------------------------------------------------------- windows and refusals

CALLS = {
    "fftdata": (lambda om, ts, **kw: om.fftdata(ts, **kw), "Not enough samples to compute FFT"),
    "histdata": (lambda om, ts, **kw: om.histdata(ts, **kw), "Not enough samples to compute histogram"),
    "heatmapdata": (lambda om, ts, **kw: om.heatmapdata(ts, ts, **kw), "Not enough samples to compute heatmap"),
}


@pytest.mark.parametrize("name", list(CALLS))
@pytest.mark.parametrize("ini, end, error", [
    (2.0, 4.0, None),            # exactly 3 samples
    (2.5, 4.0, "samples"),       # 2 samples
    (1.9, 2.1, "samples"),       # 1 sample
    (100.0, 200.0, "samples"),   # past every sample: first held at the last one
    (-10.0, -5.0, "samples"),    # before every sample
    (3.0, 3.0, "order"),
    (4.0, 3.0, "order"),
    (math.nan, 3.0, "order"),
])
def test_sample_windows(om, name, ini, end, error):
    call, not_enough = CALLS[name]
    x = np.arange(10.0)
    ts = series(om, x, np.sin(x))
    if error is None:
        call(om, ts, ini=ini, end=end)
        return
    message = not_enough if error == "samples" else "Final time must be greater than initial time"
    with pytest.raises(ValueError, match=f"^{message}$"):
        call(om, ts, ini=ini, end=end)


@pytest.mark.parametrize("name", list(CALLS))
def test_equal_times_are_refused_before_the_series_is_looked_at(om, name):
    call, _ = CALLS[name]
    with pytest.raises(ValueError, match="^Final time must be greater than initial time$"):
        call(om, "not a series", ini=1.0, end=1.0)


@pytest.mark.parametrize("call", [
    lambda om, ts: om.fftdata(42),
    lambda om, ts: om.histdata([1, 2, 3]),
    lambda om, ts: om.heatmapdata(42, ts),
    lambda om, ts: om.heatmapdata(ts, 42),
    lambda om, ts: om.fit_linear(42),
    lambda om, ts: om.fit_exp(None),
    lambda om, ts: om.fit_polynomial(42, 3),
])
def test_series_arguments_are_checked(om, call):
    ts = series(om, np.arange(10.0), np.arange(10.0) + 1.0)
    with pytest.raises(TypeError, match="^Argument must be a ombrix.TimeSeries object$"):
        call(om, ts)


@pytest.mark.parametrize("call", [
    lambda om: om.fftdata(om.TimeSeries(), ini=0.0),
    lambda om: om.histdata(om.TimeSeries(), nbins=4),
    lambda om: om.heatmapdata(om.TimeSeries(), om.TimeSeries()),
])
def test_series_without_samples(om, call):
    with pytest.raises(ValueError, match="^Not enough samples"):
        call(om)


@pytest.mark.parametrize("call", [
    lambda om, ts: om.fftdata(ts=ts),
    lambda om, ts: om.histdata(ts, bins=4),
    lambda om, ts: om.heatmapdata(ts, ts, 0.0, 9.0, 3, 3, 3),
    lambda om, ts: om.fit_linear(ts=ts),
])
def test_parse_errors_are_the_interpreters(om, call):
    ts = series(om, np.arange(10.0), np.arange(10.0))
    with pytest.raises(TypeError):
        call(om, ts)


@pytest.mark.parametrize("name", ["fftdata", "histdata", "heatmapdata"])
def test_realtime_refusal_before_the_arguments(om, probe, name):
    probe.set_online(True)
    try:
        with pytest.raises(RuntimeError, match=f"^Function '{name}' cannot be used while there's an active "
                                               "real-time data connection$"):
            getattr(om, name)()
    finally:
        probe.set_online(False)


def test_fits_work_during_a_realtime_connection(om, probe):
    x = np.arange(10.0)
    ts = series(om, x, 2 * x + 1)
    probe.set_online(True)
    try:
        assert om.fit_linear(ts)[1:] == pytest.approx((2.0, 1.0))
        assert len(om.fit_exp(series(om, x, np.exp(x)))) == 3
        assert len(om.fit_polynomial(ts, 2)) == 4
    finally:
        probe.set_online(False)


@pytest.mark.parametrize("name, doc", [
    ("fit_linear", "Linear curve fit: Y = A*X + B"),
    ("fit_exp", "Exponential curve fit: Y = A * exp(B*X)"),
    ("fit_polynomial", "Polynomial curve fit: Y = B0 + B1*X + B2*X^2 + ...  + Bn*X^n"),
    ("fftdata", "Calculate FFT data"),
    ("heatmapdata", "Calculate heatmap data"),
    ("histdata", "Calculate histogram data"),
])
def test_docstrings(om, name, doc):
    assert getattr(om, name).__doc__ == doc


# ------------------------------------------------------------------------ fits

def line_data(seed, n, slope, intercept, noise):
    rng = np.random.default_rng(seed)
    x = np.sort(rng.uniform(-5, 20, n))
    return x, slope * x + intercept + rng.normal(0, noise, n)


@pytest.mark.parametrize("n, slope, intercept, noise", [
    (2, 3.0, -1.0, 0.0), (16, 2.0, 1.0, 0.0), (100, -0.75, 40.0, 2.0), (1024, 1e-3, 5.0, 0.5),
])
def test_fit_linear_matches_polyfit_and_linregress(om, n, slope, intercept, noise):
    x, y = line_data(n, n, slope, intercept, noise)
    r, a, b = om.fit_linear(series(om, x, y))
    ref_a, ref_b = np.polyfit(x, y, 1)
    assert (a, b) == pytest.approx((ref_a, ref_b), rel=1e-9, abs=1e-9)
    assert r == pytest.approx(abs(scipy.stats.linregress(x, y).rvalue), rel=1e-9)


@pytest.mark.parametrize("n, amplitude, rate, noise", [
    (16, 2.0, 0.5, 0.0), (16, -2.0, 0.5, 0.0), (200, 0.3, -0.8, 0.05), (1024, -5.0, 0.1, 0.02),
])
def test_fit_exp_matches_log_polyfit(om, n, amplitude, rate, noise):
    rng = np.random.default_rng(n)
    x = np.linspace(0, 4, n)
    y = amplitude * np.exp(rate * x) * np.exp(rng.normal(0, noise, n))
    r, a, b = om.fit_exp(series(om, x, y))
    slope, intercept = np.polyfit(x, np.log(np.abs(y)), 1)
    assert b == pytest.approx(slope, rel=1e-9, abs=1e-12)
    assert a == pytest.approx(np.sign(y[0]) * np.exp(intercept), rel=1e-9)
    assert r == pytest.approx(np.corrcoef(y, a * np.exp(b * x))[0, 1], rel=1e-9)


@pytest.mark.parametrize("order", range(2, 10))
def test_fit_polynomial_matches_numpy(om, order):
    rng = np.random.default_rng(order)
    x = np.linspace(-1, 1, 64)
    coef = rng.uniform(-2, 2, order + 1)
    y = np.polynomial.polynomial.polyval(x, coef) + rng.normal(0, 0.01, x.size)
    result = om.fit_polynomial(series(om, x, y), order)
    assert len(result) == order + 2
    ref = np.polynomial.polynomial.polyfit(x, y, order)
    np.testing.assert_allclose(result[1:], ref, rtol=0, atol=1e-6 * np.abs(ref).max())
    fitted = np.polynomial.polynomial.polyval(x, ref)
    assert result[0] == pytest.approx(np.corrcoef(y, fitted)[0, 1], rel=1e-9)


def test_fit_polynomial_needs_pivoting_by_magnitude(om):
    # Exchanging rows by signed value leaves a zero pivot on these four points.
    x = np.array([1.0, 3.0, 1.5, -0.5])
    r, *coef = om.fit_polynomial(series(om, x, 2 - 2 * x**2), 2)
    assert coef == pytest.approx([2.0, 0.0, -2.0], abs=1e-12)
    assert r == pytest.approx(1.0)


# A logger's CSV at Unix time: one sample a second from 2024-05-06 10:00:00.
def csv_log(tmp_path, seconds, values):
    stamps = pd.date_range("2024-05-06 10:00:00", periods=seconds, freq="s")
    path = tmp_path / f"log{seconds}.csv"
    pd.DataFrame({"time": stamps.strftime("%Y-%m-%d %H:%M:%S"), "temp": values(np.arange(seconds))}).to_csv(
        path, index=False)
    return path


@pytest.mark.parametrize("seconds", [60, 600, 86400])
def test_fit_linear_of_a_log_at_unix_time(om, capsys, tmp_path, seconds):
    c = om.Container(path=str(csv_log(tmp_path, seconds, lambda k: 20 + 0.01 * k)))
    c.temp.load()
    x = np.asarray(c.temp.xdata)
    assert x[0] > 1.7e9
    capsys.readouterr()
    r, a, b = om.fit_linear(c.temp)
    assert a == pytest.approx(0.01, rel=1e-12)
    assert a * x[0] + b == pytest.approx(20.0, abs=1e-6)
    assert a * x[-1] + b == pytest.approx(20 + 0.01 * (seconds - 1), abs=1e-6)
    assert r == pytest.approx(1.0, abs=1e-12)
    assert capsys.readouterr().out == "Y = %g * X + %g, r = %g\n" % (a, b, r)
    assert "Y = 0.01 * X + " in "Y = %g * X + %g" % (a, b)


def test_fit_exp_of_a_log_at_unix_time(om, tmp_path):
    c = om.Container(path=str(csv_log(tmp_path, 7200, lambda k: 30 * np.exp(-k / 3600))))
    r, a, b = om.fit_exp(c.temp)
    # A = 30 e^(t0 / 3600) is past the largest double; the rate and r are exact.
    assert b == pytest.approx(-1 / 3600, rel=1e-9)
    assert r == pytest.approx(1.0, abs=1e-12)


def test_fit_polynomial_of_a_log_at_unix_time(om, tmp_path):
    c = om.Container(path=str(csv_log(tmp_path, 600, lambda k: 20 + 0.5 * (k / 600) - 2 * (k / 600) ** 2)))
    r, *coef = om.fit_polynomial(c.temp, 2)
    assert len(coef) == 3
    assert r == pytest.approx(1.0, abs=1e-12)


CHART_FIT = """
import json, ombrix, _workspace_probe as w
c = ombrix.Container(path={path!r})
ombrix.new_page(id=0x70, name='log')
ombrix.plot(id=0x201, obj=c.temp)
ombrix.set_chart(id=0x201, fit='linear')
r, a, b = ombrix.fit_linear(c.temp)
print(json.dumps({{"fit": [r, a, b], "drawing": w.drawing(0)}}))
"""


def test_chart_fit_of_a_log_at_unix_time(tmp_path):
    path = csv_log(tmp_path, 600, lambda k: 20 + 0.01 * k)
    result = run_python(CHART_FIT.format(path=str(path)), tmp_path)
    shown = json.loads(result.stdout.strip().splitlines()[-1])
    r, a, b = shown["fit"]
    text = "Y = %gX + %g, r = %g" % (a, b, r)
    assert text.startswith("Y = 0.01X + ") and text.endswith(", r = 1")
    calls = shown["drawing"].splitlines()
    at = next(i for i, call in enumerate(calls) if call.startswith("text ") and f'"{text}"' in call)
    colour = calls[at].split()[1]
    # The series' own line, drawn before the fit's text, and the fit's markers after it.
    segments = [[float(v) for v in call.split()[2:6]] for call in calls[:at]
                if call.startswith(f"line {colour} ")]
    markers = [[float(v) for v in call.split()[2:6]] for call in calls[at:]
               if call.startswith(f"fill_rectangle {colour} ")]
    assert len(segments) > 100 and len(markers) == 11
    xs = [seg[0] for seg in segments] + [segments[-1][2]]
    ys = [seg[1] for seg in segments] + [segments[-1][3]]
    for left, top, width, height in markers:
        # Each marker sits on the drawn data (the data lie on the line).
        centre_x, centre_y = left + width / 2, top + height / 2
        assert centre_y == pytest.approx(float(np.interp(centre_x, xs, ys)), abs=0.05)


@pytest.mark.parametrize("call, text", [
    (lambda om, x: om.fit_linear(series(om, x, 2 * x + 1)), "Y = 2 * X + 1, r = 1"),
    (lambda om, x: om.fit_exp(series(om, x, -2 * np.exp(0.5 * x))), "Y = -2 * exp(0.5 * X), r = 1"),
    (lambda om, x: om.fit_polynomial(series(om, x, 1 + 2 * x + 3 * x**2), 2), "Y = 1 + 2 * X^1 + 3 * X^2, r = 1"),
])
def test_formula_is_printed(om, capsys, call, text):
    x = np.linspace(-1, 1, 9)
    call(om, x)
    assert capsys.readouterr().out == text + "\n"


@pytest.mark.parametrize("order", [2, 5, 9])
def test_polynomial_formula_follows_the_result(om, capsys, order):
    rng = np.random.default_rng(order)
    x = np.linspace(-1, 1, 40)
    result = om.fit_polynomial(series(om, x, rng.normal(size=40)), order)
    r, coef = result[0], result[1:]
    expected = "Y = %g" % coef[0] + "".join(" + %g * X^%d" % (coef[i], i) for i in range(1, order + 1))
    assert capsys.readouterr().out == expected + ", r = %g\n" % r


@pytest.mark.parametrize("order, error", [
    (1, "Order must be greater than 1 and less than 10"),
    (10, "Order must be greater than 1 and less than 10"),
    (0, "Order must be greater than 1 and less than 10"),
    (-3, "Order must be greater than 1 and less than 10"),
    (2.0, "Order must be greater than 1 and less than 10"),
    ("2", "Order must be greater than 1 and less than 10"),
    (2**70, "Order must be greater than 1 and less than 10"),
])
def test_fit_polynomial_orders_refused(om, order, error):
    x = np.linspace(-1, 1, 20)
    with pytest.raises(ValueError, match=f"^{error}$"):
        om.fit_polynomial(series(om, x, x), order)


@pytest.mark.parametrize("order, error", [(-1, OverflowError), ("a", TypeError), (3, TypeError)])
def test_fit_polynomial_series_failure_keeps_the_conversion_error(om, order, error):
    with pytest.raises(error) as info:
        om.fit_polynomial("not a series", order)
    series_error = str(info.value) == "Argument must be a ombrix.TimeSeries object"
    assert series_error == (order == 3)


@pytest.mark.parametrize("call, given, name, count", [
    (lambda om, ts: om.fit_linear(), 0, "fit_linear", 1),
    (lambda om, ts: om.fit_linear(ts, ts), 2, "fit_linear", 1),
    (lambda om, ts: om.fit_exp(ts, 1, 2), 3, "fit_exp", 1),
    (lambda om, ts: om.fit_polynomial(ts), 1, "fit_polynomial", 2),
    (lambda om, ts: om.fit_polynomial(ts, 2, 3), 3, "fit_polynomial", 2),
])
def test_fit_argument_counts(om, call, given, name, count):
    ts = series(om, np.arange(5.0), np.arange(5.0) + 1)
    with pytest.raises(ValueError, match=f"^Function '{name}' takes {count} arguments \\({given} given\\)$"):
        call(om, ts)


@pytest.mark.parametrize("call, n, ok", [
    (lambda om, ts: om.fit_linear(ts), 1, False),
    (lambda om, ts: om.fit_linear(ts), 2, True),
    (lambda om, ts: om.fit_exp(ts), 1, False),
    (lambda om, ts: om.fit_exp(ts), 2, True),
    (lambda om, ts: om.fit_polynomial(ts, 2), 2, False),
    (lambda om, ts: om.fit_polynomial(ts, 2), 3, True),
    (lambda om, ts: om.fit_polynomial(ts, 9), 9, False),
    (lambda om, ts: om.fit_polynomial(ts, 9), 10, True),
    (lambda om, ts: om.fit_linear(ts), 0, False),
])
def test_fits_refuse_too_few_samples(om, call, n, ok):
    x = np.linspace(0.0, 1.0, n)
    ts = series(om, x, np.exp(x))
    if ok:
        assert all(math.isfinite(v) for v in call(om, ts))
    else:
        with pytest.raises(ValueError, match=f"^Not enough samples to compute fit \\({n} given, \\d+ needed\\)$"):
            call(om, ts)


@pytest.mark.parametrize("y", [[1.0, 0.0, 2.0, 3.0], [1.0, 2.0, -3.0, 4.0], [-1.0, -2.0, 0.0, -4.0]])
def test_fit_exp_refuses_zeros_and_mixed_signs(om, y):
    with pytest.raises(ValueError, match="^Exponential fit needs values of one sign and no zeros"):
        om.fit_exp(series(om, range(4), y))


def test_fits_pair_x_and_y_up_to_the_shorter_array(om):
    x = np.arange(8.0)
    ts = series(om, x, 3 * x - 2)
    ts.xdata = om.Array([float(v) for v in np.arange(12.0)])
    assert om.fit_linear(ts) == pytest.approx((1.0, 3.0, -2.0))
    ts.ydata = om.Array([1.0, 4.0, 7.0])
    assert om.fit_linear(ts) == pytest.approx((1.0, 3.0, 1.0))
    assert len(om.fftdata(ts)[0]) == 2


@pytest.mark.parametrize("call", [
    lambda om, ts: om.fftdata(ts),
    lambda om, ts: om.histdata(ts),
    lambda om, ts: om.heatmapdata(ts, ts),
    lambda om, ts: om.fit_linear(ts),
    lambda om, ts: om.fit_exp(ts),
    lambda om, ts: om.fit_polynomial(ts, 3),
    lambda om, ts: om.fftdata(ts, ini=100.0),
    lambda om, ts: om.fit_polynomial(ts, 12),
])
def test_reference_counts_come_back(om, call):
    x = np.arange(32.0)
    ts = series(om, x, np.exp(0.1 * x))
    before = sys.getrefcount(ts)
    for _ in range(5):
        try:
            call(om, ts)
        except ValueError:
            pass
    assert sys.getrefcount(ts) == before
