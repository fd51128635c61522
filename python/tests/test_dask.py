"""The Dask example: a chunked array converted with map_blocks on a local cluster equals one conversion of
the whole array, bit for bit."""

import os
import sys

import numpy as np
import pytest

pytest.importorskip("dask.array")
pytest.importorskip("distributed")

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python"))
import dask_convert  # noqa: E402


@pytest.mark.parametrize("processes", [False, True])
def test_blocks_on_a_local_cluster_equal_one_conversion(processes):
    points = dask_convert.sample(60_000)
    xy = dask_convert.convert(points, chunk=7_000, processes=processes)  # blocks of unequal size
    assert xy.shape == points.shape and xy.dtype == np.float64
    np.testing.assert_array_equal(xy, dask_convert.project_block(points))
