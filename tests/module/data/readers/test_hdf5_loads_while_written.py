"""HDF5 and MAT 7.3 files saved again while their datasets load
(written_while_loading.py): h5py's contiguous datasets, chunked ones without
filters, and MAT 7.3 row vectors (which the program opens as the HDF5 files
they are), the second version 37 samples longer per dataset; saved by truncating and writing, by cp, in place and by a rename;
loads from one thread and from four. A same-size version that holds the
datasets in reverse order, saved in place while loads run (saves follow each
other within a clock tick, so that the file keeps its stamp), or written after
a container listed the file and given back the listed modification time, never
gives a dataset another one's values, nor zeros."""
import os

import pytest

import written_while_loading as race_kit

KINDS = ["contiguous", "chunked", "v73"]


@pytest.fixture
def om(temp_home):
    import ombrix

    return ombrix


def suffix(kind):
    return ".mat" if kind == "v73" else ".h5"


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("how", race_kit.WRITERS)
@pytest.mark.parametrize("kind", KINDS)
def test_loads_racing_a_save_give_one_version_or_name_the_file(om, tmp_path, kind, how, threads):
    versions = [race_kit.hdf5_version(kind, 1, race_kit.ROWS, tmp_path),
                race_kit.hdf5_version(kind, 2, race_kit.ROWS + race_kit.LONGER, tmp_path)]
    path = tmp_path / f"saved{suffix(kind)}"
    path.write_bytes(versions[0][0])
    outcomes = race_kit.race(om, path, [v for v, _ in versions], [s for _, s in versions], how, threads, tmp_path)
    assert outcomes["read"] > 0


def reordered(tmp_path, seed):
    """A file and one of the same size with its datasets written in reverse
    order: every dataset lies where another one lay."""
    first, series = race_kit.hdf5_version("contiguous", seed, race_kit.ROWS, tmp_path)
    names = sorted(name.strip("/") for name in series)
    second, _ = race_kit.hdf5_version("contiguous", seed, race_kit.ROWS, tmp_path, order=names[::-1])
    assert len(first) == len(second)
    return [first, second], [series, series]


@pytest.mark.parametrize("threads", [1, 4])
def test_a_same_size_version_within_a_tick_never_gives_another_datasets_values(om, tmp_path, threads):
    versions, series = reordered(tmp_path, 3)
    path = tmp_path / "reordered.h5"
    path.write_bytes(versions[0])
    outcomes = race_kit.race(om, path, versions, series, "in_place", threads, tmp_path)
    assert outcomes["read"] > 0


LISTINGS = 12


def test_a_same_size_version_keeping_the_listed_time_is_read_as_it_is(om, tmp_path):
    """The file is listed by a new container, then written over with the
    other order and its modification time set back to the listed one, as a
    write within the clock tick of the one before it leaves it."""
    versions, series = reordered(tmp_path, 4)
    path = tmp_path / "relisted.h5"
    for k in range(LISTINGS):
        race_kit.write_in_place(path, versions[k % 2])
        container = om.Container(path=str(path))
        listed = path.stat()
        race_kit.write_in_place(path, versions[(k + 1) % 2])
        os.utime(path, ns=(listed.st_atime_ns, listed.st_mtime_ns))
        for name in sorted(series[0]):
            race_kit.check_load(race_kit.series_of(container, name), path, name, series)
