"""MAT files saved again while their variables load (written_while_loading.py):
scipy.io.savemat's plain vectors of doubles, singles and int16, structures of
two fields, and version 4 matrices, the second version 37 samples longer per
variable; saved by truncating and writing, by cp, in place and by a rename;
loads from one thread and from four. A same-size version that holds the
variables in reverse order, saved in place while loads run (saves follow each
other within a clock tick, so that the file keeps its stamp), or written after
a container listed the file and given back the listed modification time, never
gives a variable another one's values."""
import os

import pytest

import written_while_loading as race_kit

KINDS = ["doubles", "singles", "int16", "structures", "v4"]


@pytest.fixture
def om(temp_home):
    import ombrix

    return ombrix


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("how", race_kit.WRITERS)
@pytest.mark.parametrize("kind", KINDS)
def test_loads_racing_a_save_give_one_version_or_name_the_file(om, tmp_path, kind, how, threads):
    versions = [race_kit.mat_version(kind, 1, race_kit.ROWS),
                race_kit.mat_version(kind, 2, race_kit.ROWS + race_kit.LONGER)]
    path = tmp_path / "saved.mat"
    path.write_bytes(versions[0][0])
    outcomes = race_kit.race(om, path, [v for v, _ in versions], [s for _, s in versions], how, threads, tmp_path)
    assert outcomes["read"] > 0


def reordered(seed):
    """A plain file and one of the same size with its variables in reverse
    order: every variable lies where another one lay."""
    data, series = race_kit.mat_version("doubles", seed, race_kit.ROWS)
    import io

    import scipy.io

    back = scipy.io.loadmat(io.BytesIO(data))
    out = io.BytesIO()
    scipy.io.savemat(out, {name: back[name] for name in sorted(series, reverse=True)})
    assert len(out.getvalue()) == len(data)
    return [data, out.getvalue()], [series, series]


@pytest.mark.parametrize("threads", [1, 4])
def test_a_same_size_version_within_a_tick_never_gives_another_variables_values(om, tmp_path, threads):
    versions, series = reordered(3)
    path = tmp_path / "reordered.mat"
    path.write_bytes(versions[0])
    outcomes = race_kit.race(om, path, versions, series, "in_place", threads, tmp_path)
    assert outcomes["read"] > 0


LISTINGS = 12


def test_a_same_size_version_keeping_the_listed_time_is_read_as_it_is(om, tmp_path):
    """The file is listed by a new container, then written over with the
    other order and its modification time set back to the listed one, as a
    write within the clock tick of the one before it leaves it."""
    versions, series = reordered(4)
    path = tmp_path / "relisted.mat"
    for k in range(LISTINGS):
        race_kit.write_in_place(path, versions[k % 2])
        container = om.Container(path=str(path))
        listed = path.stat()
        race_kit.write_in_place(path, versions[(k + 1) % 2])
        os.utime(path, ns=(listed.st_atime_ns, listed.st_mtime_ns))
        for name in sorted(series[0]):
            race_kit.check_load(race_kit.series_of(container, name), path, name, series)
