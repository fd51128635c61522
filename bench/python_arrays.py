#!/usr/bin/env python3
"""Throughput of the Python array conversions against per-point calls from Python.

Run: PYTHONPATH=build/python python3 bench/python_arrays.py [N]
"""

import sys
import time

import numpy as np

import quenor as q

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
rng = np.random.default_rng(1)
lat = rng.uniform(18.0, 53.0, n)
lng = rng.uniform(114.0, 120.0, n)
g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
c = q.GeoCoordTransferConverter()
x, y = g.BLToXYArray(lat, lng)


def rate(fn, count):
    t = time.perf_counter()
    fn()
    return count / (time.perf_counter() - t) / 1e6


cases = [
    ("BLToXY", lambda: g.BLToXYArray(lat, lng), lambda m: [g.BLToXY(lat[i], lng[i]) for i in range(m)]),
    ("XYToBL", lambda: g.XYToBLArray(x, y), lambda m: [g.XYToBL(x[i], y[i]) for i in range(m)]),
    ("WGSToGCJ", lambda: c.WGSToGCJArray(lat, lng), lambda m: [c.WGSToGCJ(lat[i], lng[i]) for i in range(m)]),
    ("GCJToWGSExact", lambda: c.GCJToWGSExactArray(lat[: n // 10], lng[: n // 10]),
     lambda m: [c.GCJToWGSExact(lat[i], lng[i]) for i in range(m)]),
]
print(f"{'conversion':<15}{'array, M pts/s':>16}{'per point, M pts/s':>20}")
for name, arr, per in cases:
    count = n // 10 if name == "GCJToWGSExact" else n
    m = min(count, 100_000)
    print(f"{name:<15}{rate(arr, count):>16.2f}{rate(lambda: per(m), m):>20.3f}")
