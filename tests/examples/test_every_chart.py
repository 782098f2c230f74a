"""examples/every_chart.py in module mode: its four pages hold every chart
kind, and the file named on its command line receives them all (a PDF of four
pages whose texts poppler reads back, or one PNG per page)."""
import json
import os
import subprocess
import sys
from pathlib import Path

EXAMPLE = Path(os.environ["OMBRIX_SOURCE_DIR"]) / "examples" / "every_chart.py"

LISTING = """
import json, runpy, sys
sys.argv = [sys.argv[0]]
runpy.run_path({example!r}, run_name="__main__")
import _workspace_probe as w
print(json.dumps([[page["name"], [chart["kind"] for chart in page["charts"]]] for page in w.pages()]))
"""


def run(args, home, cwd):
    env = dict(os.environ, HOME=str(home))
    result = subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return result


def test_four_pages_of_every_kind(tmp_path):
    # From another working folder: the example finds its data beside itself.
    result = run([sys.executable, "-c", LISTING.format(example=str(EXAMPLE))], tmp_path, tmp_path)
    pages = json.loads(result.stdout.strip().splitlines()[-1])
    assert pages == [
        ["Flight", ["plot", "boolplot", "crossplot", "xcorrplot"]],
        # The Bode pair: magnitude, then its phase twin (a chart of no kind).
        ["Spectra", ["bode", "other", "fft", "spectrogram"]],
        # Bars, then pies.
        ["Statistics", ["heatmap", "hist", "hist", "synoptic"]],
        ["3D", ["line3d", "mesh"]],
    ]


def test_the_pages_into_a_pdf_and_into_pngs(tmp_path):
    pdf = tmp_path / "charts.pdf"
    run([sys.executable, str(EXAMPLE), str(pdf)], tmp_path, tmp_path)
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    assert "Pages:           4" in info
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
    for word in ("altitude", "airspeed", "flaps down", "chirp -> response (mag)", "Hz", "nFFT=256", "AVG",
                 "STDEV", "surface"):
        assert word in text, word

    png = tmp_path / "charts.png"
    run([sys.executable, str(EXAMPLE), str(png)], tmp_path, tmp_path)
    pictures = sorted(p.name for p in tmp_path.glob("charts*.png"))
    assert pictures == ["charts.png", "charts_1.png", "charts_2.png", "charts_3.png"]
    for name in pictures:
        assert (tmp_path / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
