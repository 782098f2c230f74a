"""A page of examples/flight.csv series on every chart kind that takes time
series, with a data tip, flags and a fit, saved as a workspace script and
replayed in a fresh interpreter in module mode: the replay prints the same
PDF text and draws the same calls as the original, and saves the same
script."""
import pathlib
import subprocess

from module_api_support import run_python

FLIGHT = pathlib.Path(__file__).resolve().parents[3] / "examples" / "flight.csv"

BUILD = """
import ombrix, _ombrix_probe as p
p.run_text("flight = ombrix.Container(path=r'{flight}')", True)
p.host_update()
import __main__
alt, spd = __main__.flight.Altitude__m_, __main__.flight.Airspeed__m_s_
ombrix.new_page(id=0x70, name='flight')
ombrix.set_page(id=0x70, cols=3)
ombrix.plot(id=0x101, obj=alt)
ombrix.plot(id=0x101, obj=spd, side='right')
ombrix.set_chart(id=0x101, fit='linear')
ombrix.datatip(0x101, 'Altitude [m]', 30.0)
ombrix.flag(chart=0x101, y=1200.0, text='Flaps down')
ombrix.flag(x=20.0, text='Gear')
ombrix.boolplot(id=0x102, obj=alt)
ombrix.crossplot(id=0x103, obj=alt)
ombrix.crossplot(id=0x103, obj=spd)
ombrix.fft(id=0x104, obj=alt)
ombrix.bode(id=0x105, obj=alt)
ombrix.bode(id=0x105, obj=spd)
ombrix.heatmap(id=0x106, obj=alt)
ombrix.heatmap(id=0x106, obj=spd)
ombrix.hist(id=0x107, obj=alt, nbins=12)
ombrix.spectrogram(id=0x108, obj=alt, nfft=128, overlap=0.5)
ombrix.xcorrplot(id=0x109, obj=alt)
ombrix.xcorrplot(id=0x109, obj=spd)
ombrix.plot3d(id=0x10a, obj=alt)
ombrix.plot3d(id=0x10a, obj=spd)
ombrix.synoptic(id=0x10b, obj=alt, min=0, max=2000)
"""

REPLAY = """
import ombrix, _ombrix_probe as p
exec(compile(open({script!r}).read(), {script!r}, 'exec'))
p.host_update()
"""

SAVE = """
import _workspace_probe as w
w.save_script({stem!r} + '.py')
ombrix.save({stem!r} + '.pdf')
open({stem!r} + '.log', 'w', encoding='utf-8').write(w.drawing(0))
"""


def pdf_text(path):
    return subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True, check=True).stdout


def pages_part(script):
    return script[script.index("# page "):]


def test_a_replayed_page_prints_and_draws_as_the_original(tmp_path):
    first, second = str(tmp_path / "first"), str(tmp_path / "second")
    run_python(BUILD.format(flight=str(FLIGHT)) + SAVE.format(stem=first), tmp_path)
    run_python(REPLAY.format(script=first + ".py") + SAVE.format(stem=second), tmp_path)

    script = pathlib.Path(first + ".py").read_text()
    assert "nfft=128, overlap=0.5" in script
    text = pdf_text(first + ".pdf")
    for shown in ("Gear", "X: 30.00", "r = "):
        assert shown in text, shown
    assert pdf_text(second + ".pdf") == text
    drawing = pathlib.Path(first + ".log").read_text(encoding="utf-8")
    assert drawing.count("\n") > 1000
    assert pathlib.Path(second + ".log").read_text(encoding="utf-8") == drawing
    assert pages_part(pathlib.Path(second + ".py").read_text()) == pages_part(script)
