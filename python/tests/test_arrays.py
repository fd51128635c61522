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


def test_gauss_inverse_array_through_the_engine_equals_per_point_calls():
    # The engine's array form (two points in lockstep): odd length, two dimensions, edge values.
    g = q.MGaussProjection(q.MEllipsoidType.MBEIJIN54, 120.0)
    x = np.concatenate([RNG.uniform(-2.2e7, 2.2e7, 1001), [0.0, -0.0, 6.4e3, 9.4e6, 3e7, np.nan, np.inf, 1e300]])
    y = np.concatenate([RNG.uniform(-5e5, 5e5, 1001), [0.0, 1.0, np.nan, -3e5, 1e6, 0.0, 0.0, 2.0]])
    b, l = g.XYToBLArray(x, y)
    for i in range(len(x)):
        pb, pl = g.XYToBL(x[i], y[i])
        assert (np.isnan(pb) and np.isnan(b[i])) or np.float64(pb).tobytes() == b[i].tobytes()
        assert (np.isnan(pl) and np.isnan(l[i])) or np.float64(pl).tobytes() == l[i].tobytes()
    b2, l2 = g.XYToBLArray(x[:1008].reshape(4, 252), y[:1008].reshape(4, 252))
    assert b2.shape == (4, 252) and np.array_equal(b2.ravel(), b[:1008], equal_nan=True)
    assert np.array_equal(l2.ravel(), l[:1008], equal_nan=True)
    e1, e2 = g.XYToBLArray(np.array([]), np.array([]))
    assert e1.shape == (0,) and e2.shape == (0,)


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
