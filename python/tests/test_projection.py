"""MTransverseMercator: Krüger's series, zones, false easting and prefix, and every range refusal (NaN,
never an exception, for a point; counted in arrays)."""
import math

import numpy as np
import pytest

import quenor
from quenor import MEllipsoidType, MGaussProjection, MProjectionSeries, MTransverseMercator

G, K = MProjectionSeries.MGaussSeries, MProjectionSeries.MKrugerSeries


def test_gauss_series_is_the_stated_projection_in_range():
    stated = MGaussProjection(MEllipsoidType.MCGCS2000, 117.0)
    grid = MTransverseMercator(MEllipsoidType.MCGCS2000, 117.0)
    rng = np.random.default_rng(5)
    lat = rng.uniform(-80, 80, 500)
    lng = 117.0 + rng.uniform(-6, 6, 500)
    x, y, refused = grid.BLToXYArray(lat, lng)
    assert refused == 0
    for i in range(500):
        assert stated.BLToXY(lat[i], lng[i]) == (x[i], y[i])
    b, l, refused = grid.XYToBLArray(x, y)
    assert refused == 0
    np.testing.assert_allclose(b, lat, atol=1e-7)
    np.testing.assert_allclose(l, lng, atol=1e-7)


def test_kruger_zones_false_easting_prefix():
    assert MTransverseMercator.ZoneOf(6, 115.0) == 20
    assert MTransverseMercator.ZoneOf(3, 115.0) == 38
    assert MTransverseMercator.ZoneCenterMeridian(6, 20) == 117.0
    assert MTransverseMercator.ZoneCenterMeridian(6, 60) == -3.0
    p = MTransverseMercator(MEllipsoidType.MWGS84, 6, 20, K, 500000.0, True)
    assert (p.Zone, p.ZonePrefix, p.CenterMeridian, p.Series, p.FalseEasting) == (20, True, 117.0, K, 500000.0)
    x, y = p.BLToXY(30.0, 115.0)
    assert 20_000_000 < y < 20_500_000
    bare = MTransverseMercator(MEllipsoidType.MWGS84, 117.0, K)
    bx, by = bare.BLToXY(30.0, 115.0)
    assert bx == x and by + 20_500_000 == y
    lat, lng = p.XYToBL(x, y)
    assert lat == pytest.approx(30.0, abs=1e-12) and lng == pytest.approx(115.0, abs=1e-12)
    ok, x2, y2, gamma, k = p.BLToXYWithScale(30.0, 115.0)
    assert ok and (x2, y2) == (x, y)
    assert gamma == pytest.approx(-2.0 * math.sin(math.radians(30.0)), abs=0.01)
    assert k > 1.0
    ok, b, l, g2, k2 = p.XYToBLWithScale(x, y)
    assert ok and g2 == pytest.approx(gamma, abs=1e-12) and k2 == pytest.approx(k, abs=1e-14)


@pytest.mark.parametrize(
    "series, inverse, a, b, why",
    [
        (G, False, 90.5, 117.0, "latitude beyond 90"),
        (K, False, -91.0, 117.0, "latitude beyond -90"),
        (G, False, 30.0, 123.01, "more than 6 degrees from the central meridian"),
        (K, False, 30.0, 81.9, "more than 35 degrees from the central meridian"),
        (G, False, float("nan"), 117.0, "not a number"),
        (G, True, 10002000.0, 0.0, "northing beyond the pole"),
        (K, True, -10002000.0, 0.0, "southing beyond the pole"),
        (G, True, 3320113.0, 20210474.0, "easting outside the zone's reach"),
        (K, True, 0.0, 4.2e6, "easting outside Kruger's reach"),
        (G, True, 9990000.0, 300000.0, "near the pole, longitude beyond the limit"),
        (K, True, float("inf"), 0.0, "infinite"),
    ],
)
def test_every_refusal_gives_nan(series, inverse, a, b, why):
    p = MTransverseMercator(MEllipsoidType.MCGCS2000, 117.0, series)
    r = p.XYToBL(a, b) if inverse else p.BLToXY(a, b)
    assert all(math.isnan(v) for v in r), why
    full = p.XYToBLWithScale(a, b) if inverse else p.BLToXYWithScale(a, b)
    assert full[0] is False and all(math.isnan(v) for v in full[1:]), why
    arr = (p.XYToBLArray if inverse else p.BLToXYArray)(np.array([a, a]), np.array([b, b]))
    assert arr[2] == 2 and np.isnan(arr[0]).all() and np.isnan(arr[1]).all(), why


def test_prefix_refusals_and_bad_arguments():
    p = MTransverseMercator(MEllipsoidType.MCGCS2000, 6, 20, G, 500000.0, True)
    assert all(math.isnan(v) for v in p.XYToBL(3320113.0, 21500000.0))  # zone 21's number
    with pytest.raises(ValueError):
        MTransverseMercator(MEllipsoidType.MCGCS2000, 6, 61)
    with pytest.raises(ValueError):
        MTransverseMercator(MEllipsoidType.MCGCS2000, 4, 1)
    with pytest.raises(ValueError):
        MTransverseMercator(MEllipsoidType.MCGCS2000, float("nan"))
    with pytest.raises(ValueError):
        MTransverseMercator.ZoneOf(6, float("inf"))
    with pytest.raises(ValueError):
        p.BLToXYArray(np.zeros(3), np.zeros(4))
    x, y, n = p.BLToXYArray(np.full((2, 3), 30.0), np.full((2, 3), 118.0))
    assert x.shape == (2, 3) and n == 0
    p.Dispose()
    with pytest.raises(quenor.InvalidOperationError):
        p.BLToXY(30.0, 117.0)
    with pytest.raises(quenor.InvalidOperationError):
        p.BLToXYArray(np.zeros(1), np.zeros(1))


def test_arrays_refuse_what_they_cannot_convert():
    tm = MTransverseMercator(MEllipsoidType.MCGCS2000, 114.0, MProjectionSeries.MKrugerSeries)
    with pytest.raises(quenor.NullReferenceError):
        tm.BLToXYArray(None, [114.0])
    with pytest.raises(quenor.NullReferenceError):
        tm.XYToBLArray([3e6, None], [0.0, 0.0])
    with pytest.raises(TypeError):
        tm.BLToXYArray(["30"], [114.0])
    with pytest.raises(quenor.ArgumentError):
        tm.BLToXYArray([30.0, 31.0], [114.0])
    x, y, refused = tm.BLToXYArray([30, 95], [114, 114])  # integers are taken as their doubles
    assert refused == 1 and math.isnan(x[1]) and not math.isnan(x[0])
