#!/usr/bin/env python3
"""Gauss-Krüger projection of a chunked array of points on a Dask cluster.

The array conversions (``BLToXYArray``, ``WGSToGCJArray``, ...) take whole numpy blocks and run without
the interpreter lock, so ``dask.array.map_blocks`` spreads a large point cloud over the workers of a
cluster, each block converted where it lies; the result equals the conversion of the whole array on one
machine, bit for bit. Here the cluster is a local one (``distributed.LocalCluster``); the same code runs
on any Dask cluster whose workers can import quenor (Debian: python3-dask python3-distributed).

    PYTHONPATH=build/test/python /usr/bin/python3 examples/python/dask_convert.py [POINTS [CHUNK]]
"""

from __future__ import annotations

import sys
from typing import Any, Tuple

import numpy as np

import quenor as q

CENTRAL_MERIDIAN = 117.0  # degrees


def project_block(block: Any) -> Any:
    """One block of shape (..., 2) of (latitude, longitude) in degrees -> the same shape of (x, y) in metres.
    The converter is made in the worker: quenor objects stay in the process that made them."""
    with q.MGaussProjection(q.MEllipsoidType.MCGCS2000, CENTRAL_MERIDIAN) as g:
        x, y = g.BLToXYArray(block[..., 0], block[..., 1])
    return np.stack([x, y], axis=-1)


def convert(points: Any, chunk: int, processes: bool = True, workers: int = 2) -> Any:
    """(latitude, longitude) rows in degrees -> (x, y) rows in metres, computed on a local cluster in blocks
    of `chunk` rows."""
    import dask.array as da
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=workers, threads_per_worker=2, processes=processes, dashboard_address=None) as cluster:
        with Client(cluster):
            blocks = da.from_array(points, chunks=(chunk, 2))
            return blocks.map_blocks(project_block, dtype=np.float64).compute()


def sample(n: int, seed: int = 1) -> Any:
    """n points within 3° of the central meridian, latitudes 20° to 50°."""
    rng = np.random.default_rng(seed)
    return np.column_stack([rng.uniform(20.0, 50.0, n), rng.uniform(CENTRAL_MERIDIAN - 3, CENTRAL_MERIDIAN + 3, n)])


def main(argv: list[str]) -> Tuple[int, int]:
    n = int(argv[1]) if len(argv) > 1 else 1_000_000
    chunk = int(argv[2]) if len(argv) > 2 else 100_000
    points = sample(n)
    xy = convert(points, chunk)
    same = np.array_equal(xy, project_block(points))
    print(f"{n} points in blocks of {chunk}: x {xy[:, 0].min():.3f} … {xy[:, 0].max():.3f} m, "
          f"same as one conversion: {same}")
    return n, int(same)


if __name__ == "__main__":
    main(sys.argv)
