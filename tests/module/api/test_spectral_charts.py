"""The spectral and statistical chart commands make real charts in module mode:
one chart of each kind on a page, moved through a time window, including a
histogram of constant data and a spectrogram of a source shorter than its FFT
length, without a console line or a failure."""
from module_api_support import run_python

SCRIPT = """
import numpy as np
import ombrix as om
n = np.arange(4000)
t = (n / 100.0).tolist()
a = om.TimeSeries(t, np.sin(2 * np.pi * 5 * n / 100.0).tolist())
b = om.TimeSeries(t, (0.5 * np.sin(2 * np.pi * 5 * n / 100.0 - 0.3)).tolist())
c = om.TimeSeries(t, [3.0] * 4000)
s = om.TimeSeries(t[:50], [1.0] * 50)
om.bode(id=1, obj=a, name="in")
om.bode(id=1, obj=b, name="out")
om.fft(id=2, obj=a, name="a")
om.heatmap(id=3, obj=a, name="a")
om.heatmap(id=3, obj=b, name="b")
om.heatmap(id=3, obj=c, name="dropped")
om.hist(id=4, obj=a, name="a", nbins=500)
om.hist(id=5, obj=c, name="c", type="pie")
om.spectrogram(id=6, obj=a, name="a", nfft=2147483647, overlap=0.95)
om.spectrogram(id=7, obj=s, name="s")
om.set("timelimits", 0.5, 30.0)
om.set("timelimits", 10.0, 10.1)
print("end")
"""


def test_each_kind_plots_and_follows_the_time_window(tmp_path):
    result = run_python(SCRIPT, tmp_path)
    assert result.stdout.splitlines() == ["end"]
