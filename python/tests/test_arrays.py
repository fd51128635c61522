"""The array conversions agree bit for bit with the per-point calls, keep the input's shape, and refuse
arrays of different shapes."""

import numpy as np
import pytest

import quenor as q

N = 100_000
RNG = np.random.default_rng(20261224)
LAT = RNG.uniform(18.0, 53.0, N)
LNG = RNG.uniform(74.0, 134.0, N)


@pytest.mark.parametrize("ellipsoid", list(q.MEllipsoidType.__members__.values()))
def test_gauss_arrays_equal_per_point_calls(ellipsoid):
    g = q.MGaussProjection(ellipsoid, 117.0)
    lat, lng = LAT, np.clip(LNG, 114.0, 120.0)
    x, y = g.BLToXYArray(lat, lng)
    b, l = g.XYToBLArray(x, y)
    for i in range(len(lat)):
        assert (x[i], y[i]) == g.BLToXY(lat[i], lng[i])
        assert (b[i], l[i]) == g.XYToBL(x[i], y[i])


@pytest.mark.parametrize("name", ["WGSToGCJ", "GCJToWGS", "GCJToWGSExact", "GCJToBaidu", "BaiduToGCJ"])
def test_webmap_arrays_equal_per_point_calls(name):
    c = q.GeoCoordTransferConverter()
    per_point = getattr(c, name)
    n = 5_000 if name == "GCJToWGSExact" else N
    a, b = getattr(c, name + "Array")(LAT[:n], LNG[:n])
    expected = np.array([per_point(LAT[i], LNG[i]) for i in range(n)])
    assert np.array_equal(a, expected[:, 0]) and np.array_equal(b, expected[:, 1])


def test_shapes_and_dtypes():
    g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
    lat = np.full((3, 4), 30.0, dtype=np.float32)  # converted to float64
    x, y = g.BLToXYArray(lat, np.full((3, 4), 117.5))
    assert x.shape == (3, 4) and x.dtype == np.float64
    assert np.all(x == g.BLToXY(float(np.float32(30.0)), 117.5)[0])
    with pytest.raises(ValueError):
        g.BLToXYArray(np.zeros(3), np.zeros(4))
    x0, y0 = g.BLToXYArray([], [])
    assert x0.size == 0 and y0.size == 0
