"""HDF5 and MAT 7.3 files saved again while their datasets load
(written_while_loading.py): h5py's contiguous datasets, chunked ones without
filters, and MAT 7.3 row vectors (which the program opens as the HDF5 files
they are), the second version 37 samples longer per dataset; saved by truncating and writing, by cp, in place and by a rename;
loads from one thread and from four. A same-size version that holds the
datasets in reverse order, saved in place while loads run (saves follow each
other within a clock tick, so that the file keeps its stamp), or written after
a container listed the file and given back the listed modification time, never
gives a dataset another one's values, nor zeros."""
import pytest

import written_while_loading as race_kit
from written_while_loading import om  # noqa: F401  (fixture)

KINDS = ["contiguous", "chunked", "v73"]


def suffix(kind):
    return ".mat" if kind == "v73" else ".h5"


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("how", race_kit.WRITERS)
@pytest.mark.parametrize("kind", KINDS)
def test_loads_racing_a_save_give_one_version_or_name_the_file(om, tmp_path, kind, how, threads):
    versions = [race_kit.hdf5_version(kind, 1, race_kit.ROWS, tmp_path),
                race_kit.hdf5_version(kind, 2, race_kit.ROWS + race_kit.LONGER, tmp_path)]
    race_kit.race_versions(om, tmp_path, f"saved{suffix(kind)}", versions, how, threads)


def reordered(tmp_path, seed):
    """A file and one of the same size with its datasets written in reverse
    order: every dataset lies where another one lay."""
    first, series = race_kit.hdf5_version("contiguous", seed, race_kit.ROWS, tmp_path)
    names = sorted(name.strip("/") for name in series)
    second, _ = race_kit.hdf5_version("contiguous", seed, race_kit.ROWS, tmp_path, order=names[::-1])
    assert len(first) == len(second)
    return [(first, series), (second, series)]


@pytest.mark.parametrize("threads", [1, 4])
def test_a_same_size_version_within_a_tick_never_gives_another_datasets_values(om, tmp_path, threads):
    race_kit.race_versions(om, tmp_path, "reordered.h5", reordered(tmp_path, 3), "in_place", threads)


def test_a_same_size_version_keeping_the_listed_time_is_read_as_it_is(om, tmp_path):
    race_kit.written_over_keeping_the_time(om, tmp_path / "relisted.h5", reordered(tmp_path, 4))
