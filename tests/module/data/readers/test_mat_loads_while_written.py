"""MAT files saved again while their variables load (written_while_loading.py):
scipy.io.savemat's plain vectors of doubles, singles and int16, structures of
two fields, and version 4 matrices, the second version 37 samples longer per
variable; saved by truncating and writing, by cp, in place and by a rename;
loads from one thread and from four. A same-size version that holds the
variables in reverse order, saved in place while loads run (saves follow each
other within a clock tick, so that the file keeps its stamp), or written after
a container listed the file and given back the listed modification time, never
gives a variable another one's values."""
import io

import pytest
import scipy.io

import written_while_loading as race_kit
from written_while_loading import om  # noqa: F401  (fixture)

KINDS = ["doubles", "singles", "int16", "structures", "v4"]


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("how", race_kit.WRITERS)
@pytest.mark.parametrize("kind", KINDS)
def test_loads_racing_a_save_give_one_version_or_name_the_file(om, tmp_path, kind, how, threads):
    versions = [race_kit.mat_version(kind, 1, race_kit.ROWS),
                race_kit.mat_version(kind, 2, race_kit.ROWS + race_kit.LONGER)]
    race_kit.race_versions(om, tmp_path, "saved.mat", versions, how, threads)


def reordered(seed):
    """A plain file and one of the same size with its variables in reverse
    order: every variable lies where another one lay."""
    data, series = race_kit.mat_version("doubles", seed, race_kit.ROWS)
    back = scipy.io.loadmat(io.BytesIO(data))
    out = io.BytesIO()
    scipy.io.savemat(out, {name: back[name] for name in sorted(series, reverse=True)})
    assert len(out.getvalue()) == len(data)
    return [(data, series), (out.getvalue(), series)]


@pytest.mark.parametrize("threads", [1, 4])
def test_a_same_size_version_within_a_tick_never_gives_another_variables_values(om, tmp_path, threads):
    race_kit.race_versions(om, tmp_path, "reordered.mat", reordered(3), "in_place", threads)


def test_a_same_size_version_keeping_the_listed_time_is_read_as_it_is(om, tmp_path):
    race_kit.written_over_keeping_the_time(om, tmp_path / "relisted.mat", reordered(4))
