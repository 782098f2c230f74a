"""Unpack-table targets are bound on their source series by the same name rule
as columns: a name the series' type has already gets the first free suffix."""
import json
import uuid

import pandas as pd
import pytest

from module_api_support import om, session_home  # noqa: F401


@pytest.fixture
def unpack_source(session_home, tmp_path):
    """Names a fresh unpack table in the selected preset and returns a writer
    of its rows; the source series is named uniquely, since the table only
    grows within a process."""
    source = f"raw{uuid.uuid4().hex[:8]}"
    table = tmp_path / "unpack.tsv"
    config = session_home / ".ombrix" / "config.dat"
    saved = config.read_text() if config.exists() else None
    settings = json.loads(saved) if saved else {}
    preset = settings.setdefault("general", {}).setdefault("preset", "default")
    settings.setdefault("presets", {}).setdefault(preset, {})["unpack"] = str(table)
    config.parent.mkdir(parents=True, exist_ok=True)
    config.write_text(json.dumps(settings, indent=2))

    def write(targets):
        # Target k takes bit k of the source.
        lines = "".join(f"{source}\t{t}\t{k}\t{k}\t1\t0\n" for k, t in enumerate(targets))
        table.write_text("Source\tTarget\tMSB\tLSB\tGain\tBias\n" + lines)
        return source

    yield write
    if saved is None:
        config.unlink()
    else:
        config.write_text(saved)


def ys(series):
    series.load()
    return [v for _, v in series]


@pytest.mark.parametrize("targets, bound", [
    (["__class__", "low"], ["__class___1", "low"]),
    (["__dict__", "__init__", "__len__"], ["__dict___1", "__init___1", "__len___1"]),
    (["xdata", "ydata"], ["xdata_1", "ydata_1"]),
    (["id64", "flags"], ["id64_1", "flags_1"]),
    (["load", "get_fs", "slice"], ["load_1", "get_fs_1", "slice_1"]),
    (["__class__", "__class___1"], ["__class___2", "__class___1"]),
])
def test_targets_the_series_type_has_get_a_suffix(om, tmp_path, capfd, unpack_source, targets, bound):
    source = unpack_source(targets)
    raw = [0, 1, 2, 3, 5, 6, 7]
    path = tmp_path / "bits.csv"
    pd.DataFrame({"t": [float(i) for i in range(len(raw))], source: raw, "other": [1.0] * len(raw)}).to_csv(
        path, index=False)
    c = om.Container(path=str(path))
    assert type(c) is om.Container and ys(c.other) == [1.0] * len(raw)
    parent = getattr(c, source)
    assert ys(parent) == [float(v) for v in raw]
    for k, attribute in enumerate(bound):
        child = getattr(parent, attribute)
        assert type(child) is om.TimeSeries, attribute
        assert ys(child) == [float((v >> k) & 1) for v in raw], attribute
    # The series keeps what its type gives it.
    assert callable(parent.load) and isinstance(parent.flags, int) and type(parent.xdata) is om.Array
    notices = [line for line in capfd.readouterr().out.splitlines() if "bound with a suffix" in line]
    assert len(notices) == 1 and source in notices[0]
