"""The export dialogs on a workspace built from examples/flight.csv in module
mode: the image dialog writes a PDF that poppler reads as two A4 pages and PNG
files that decode at the paper's size, refuses bad CUSTOM sizes without a
file, and the script dialog writes a script that runs again in module mode and
rebuilds the same pages."""
import ast
import json
import struct
import subprocess
import zlib
from pathlib import Path

import pytest

from module_api_support import run_python

FLIGHT = Path(__file__).resolve().parents[3] / "examples" / "flight.csv"

BUILD = f"""
import json, ombrix, _ombrix_probe as p, _workspace_probe as w
p.run_text({"flight = ombrix.Container(path=" + repr(str(FLIGHT)) + ")"!r}, True)
p.host_update()
names = sorted(vars(flight))
series = [getattr(flight, n) for n in names]
ombrix.new_page(id=0x100, name='Climb')
ombrix.set_page(id=0x100, cols=2)
ombrix.plot(id=0x11, obj=series[0])
ombrix.plot(id=0x12, obj=series[1])
ombrix.new_page(id=0x200, name='Flaps')
ombrix.plot(id=0x21, obj=series[-1])
"""


def run(code, home):
    out = run_python(BUILD + code, home).stdout.strip().splitlines()
    return json.loads(out[-1])


def png_size_and_pixels(path):
    """Width and height from IHDR, and the scan lines' bytes per pixel found by
    decompressing them (each line starts with a filter byte)."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, size = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
            assert body[8] == 8 and body[9] in (2, 6)  # 8-bit RGB or RGBA
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height = size
    scan = len(zlib.decompress(idat))
    assert scan % height == 0
    return size, (scan // height - 1) / width


def pdf_info(path):
    out = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True).stdout
    return dict(line.split(":", 1) for line in out.splitlines() if ":" in line)


def test_pdf_of_all_pages_is_two_a4_pages(tmp_path):
    target = tmp_path / "pages.pdf"
    report = run(f"print(json.dumps(w.export_image(target='PDF', path={str(target)!r})))", tmp_path)
    assert report == [True, f"Saved to {target}."]
    info = pdf_info(target)
    assert info["Pages"].strip() == "2"
    assert "595.276 x 841.89 pts (A4)" in info["Page size"]
    text = subprocess.run(["pdftotext", str(target), "-"], capture_output=True, text=True, check=True).stdout
    assert "ombrix 24.12.0" in text


def test_png_of_all_pages_is_one_file_a_page(tmp_path):
    target = tmp_path / "pages.png"
    report = run(
        f"print(json.dumps(w.export_image(target='PNG', path={str(target)!r}, orientation='LANDSCAPE')))", tmp_path
    )
    assert report == [True, f"Saved to {target}."]
    for name in ("pages.png", "pages_1.png"):
        size, bytes_per_pixel = png_size_and_pixels(tmp_path / name)
        assert size == (1188, 840)
        assert bytes_per_pixel in (3, 4)
    assert not (tmp_path / "pages_2.png").exists()


@pytest.mark.parametrize("width,height", [("abc", "300"), ("0", "300"), ("100000", "100000")])
def test_bad_custom_sizes_write_nothing(tmp_path, width, height):
    target = tmp_path / "custom.png"
    code = (
        f"print(json.dumps(w.export_image(target='PNG', path={str(target)!r}, paper='CUSTOM', "
        f"width={width!r}, height={height!r})))"
    )
    done, text = run(code, tmp_path)
    assert not done and "Saved" not in text
    assert not target.exists()


def test_script_runs_again_and_rebuilds_the_pages(tmp_path):
    script = tmp_path / "script.py"
    code = (
        f"report = w.export_script({str(script)!r}, True, True, True)\n"
        "print(json.dumps([report, w.pages()]))"
    )
    report, original = run(code, tmp_path)
    assert report == [True, f"Saved to {script}."]
    ast.parse(script.read_text())
    replay = (
        "import json, ombrix, _ombrix_probe as p, _workspace_probe as w\n"
        f"exec(compile(open({str(script)!r}).read(), {str(script)!r}, 'exec'))\n"
        "p.host_update()\n"
        "print(json.dumps(w.pages()))"
    )
    again = json.loads(run_python(replay, tmp_path).stdout.strip().splitlines()[-1])
    assert [p["name"] for p in again] == ["Climb", "Flaps"]
    assert again == original
