"""Recorded files of the binary formats opened through ombrix.Container, end
to end in module mode, against what the writers' own tools read back
(pymavlink for ArduPilot logs, pyarrow for Parquet, wave/scipy for WAV; the
fixture writers store those values in expected.json)."""
import json

import pytest

from conftest import FIXTURES
from module_api_support import om, same, samples, session_home  # noqa: F401  (fixtures)


def expected(writer):
    return json.loads((FIXTURES / writer / "expected.json").read_text())


@pytest.mark.parametrize("name", ["flight.bin", "flight.log", "flight_crlf.log", "garbage_middle.bin"])
def test_ardupilot_logs_match_pymavlink(om, name):  # noqa: F811
    c = om.Container(path=str(FIXTURES / "ardupilot" / name))
    checked = 0
    for full, want in expected("ardupilot")[name].items():
        if full == "ATT.Lat":
            continue  # format L (scaled degrees) is not listed by the reader
        if not isinstance(want, dict) or not all(isinstance(v, (int, float)) for v in want["y"]):
            continue  # text columns become tags
        group, field = full.split(".")
        x, y = samples(getattr(c, group)[field])
        same(x, want["x"])
        same(y, want["y"])
        checked += 1
    assert checked > 10


@pytest.mark.parametrize("name", ["main_snappy.parquet", "main_zstd.parquet", "main_gzip.parquet",
                                  "main_none.parquet"])
def test_parquet_matches_pyarrow(om, name):  # noqa: F811
    want = expected("parquet")[name]
    c = om.Container(path=str(FIXTURES / "parquet" / name))
    assert sorted(vars(c)) == sorted(want["listed"])
    for column, values in want["series"].items():
        x, y = samples(c[column])
        assert len(x) == want["rows"] or len(x) == len(values["x"])
        same(x, values["x"])
        same(y, values["y"])


def test_wav_channels_match_wave(om):  # noqa: F811
    want = expected("wav")["pcm16_stereo.wav"]
    c = om.Container(path=str(FIXTURES / "wav" / "pcm16_stereo.wav"))
    for i, channel in enumerate(want["channels"], start=1):
        x, y = samples(c[f"channel{i}"])
        same(y, channel)
        same(x, [k / want["rate"] for k in range(len(channel))])
