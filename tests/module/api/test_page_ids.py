"""A page id names one page, in module mode as in the window: new_page with an
id that a page has shows that page and adds none, renamed when a name comes
with it. The pages are read back from the real workspace and from a saved
PDF of all pages."""
import json
import subprocess

import pytest

from module_api_support import run_python

SCRIPT = """
import json, ombrix, _workspace_probe as w
ts = ombrix.TimeSeries([0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 2.0, 4.0])
{body}
ombrix.save({pdf!r})
print(json.dumps(w.pages()))
"""

# (body, the pages as (name, key, chart keys), PDF page count)
CASES = {
    "same_id_twice_one_page_both_charts": (
        "ombrix.new_page(id=5)\nombrix.plot(id=51, obj=ts)\n"
        "ombrix.new_page(id=5)\nombrix.plot(id=52, obj=ts)",
        [("Page 1", 5, [51, 52])], 1),
    "a_name_renames": (
        "ombrix.new_page(id=5, name='first')\nombrix.plot(id=51, obj=ts)\n"
        "ombrix.new_page(id=5, name='second')",
        [("second", 5, [51])], 1),
    "the_positional_name_renames": (
        "ombrix.new_page(id=5, name='first')\nombrix.new_page('second', id=5)\nombrix.plot(id=51, obj=ts)",
        [("second", 5, [51])], 1),
    "no_name_keeps_the_name": (
        "ombrix.new_page(id=5, name='kept')\nombrix.plot(id=51, obj=ts)\nombrix.new_page(id=5)",
        [("kept", 5, [51])], 1),
    "an_earlier_page_becomes_current": (
        "ombrix.new_page(id=5, name='a')\nombrix.plot(id=51, obj=ts)\n"
        "ombrix.new_page(id=6, name='b')\nombrix.plot(id=61, obj=ts)\n"
        "ombrix.new_page(id=5)\nombrix.plot(id=52, obj=ts)",
        [("a", 5, [51, 52]), ("b", 6, [61])], 2),
    "a_script_run_twice_keeps_its_pages": (
        ("ombrix.new_page(id=0x101, name='l3')\nombrix.plot(id=0x31, obj=ts)\nombrix.fft(id=0x32, obj=ts)\n"
         "ombrix.new_page(id=0x102, name='l4')\nombrix.plot(id=0x41, obj=ts)\nombrix.hist(id=0x42, obj=ts)\n") * 2,
        [("l3", 0x101, [0x31, 0x32]), ("l4", 0x102, [0x41, 0x42])], 2),
    # The counter counts pages made: asking for a page again makes none.
    "the_counter_skips_no_number": (
        "ombrix.new_page(id=5)\nombrix.new_page(id=5)\nombrix.new_page()",
        [("Page 1", 5, []), ("Page 2", None, [])], 2),
}


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True).stdout
    return int(next(line.split()[-1] for line in info.splitlines() if line.startswith("Pages:")))


@pytest.mark.parametrize("body,want,printed", CASES.values(), ids=CASES.keys())
def test_a_page_id_names_one_page(tmp_path, body, want, printed):
    pdf = tmp_path / "all.pdf"
    result = run_python(SCRIPT.format(body=body, pdf=str(pdf)), tmp_path)
    pages = json.loads(result.stdout.strip().splitlines()[-1])
    got = [(p["name"], p["key"] if w[1] is not None else None, [c["key"] for c in p["charts"]])
           for p, w in zip(pages, want)]
    assert len(pages) == len(want) and got == want
    assert pdf_pages(pdf) == printed
