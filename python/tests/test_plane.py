"""A plane job as far as the library goes today: approximate coordinates of a network made from true
coordinates come back to the truth; free stations; the failure message reaches Python."""

import math

import pytest

import quenor as q
from conftest import PLAN, TRUTH, station


def test_approximate_coordinates_return_the_truth(plane_bundle):
    with q.MApproxCoordinateCal(plane_bundle) as cal:
        assert cal.CalApproxCoords(), cal.GetErrorMsg()
        points = cal.GetApproxCoords()
    names = [p.PointName for p in points]
    assert names[:2] == ["A", "B"]  # known points first
    assert sorted(names) == sorted(TRUTH)
    for p in points:
        x, y = TRUTH[p.PointName]
        assert p.X == pytest.approx(x, abs=1e-6) and p.Y == pytest.approx(y, abs=1e-6)


def test_free_station_is_in_the_station_frame():
    st = station("A", PLAN["A"], 0.0)
    pts = q.MFreeStation(st).GetPoints()
    assert pts[0].PointName == "A" and (pts[0].X, pts[0].Y) == (0.0, 0.0)
    b = pts[1]  # on the first direction: the local X axis
    assert b.X == pytest.approx(500.0, abs=1e-6) and b.Y == pytest.approx(0.0, abs=1e-6)


def test_missing_observations_are_reported(plane_bundle):
    extra = q.MPoint2D()
    extra.PointName, extra.X, extra.Y = "K9", 0.0, 0.0
    plane_bundle.KnownPoints = plane_bundle.KnownPoints + [extra]
    cal = q.MApproxCoordinateCal(plane_bundle)
    assert not cal.CalApproxCoords()
    assert "K9" in cal.GetErrorMsg()


def test_transformations_round_trip():
    old = [q.MPoint2D() for _ in range(3)]
    new = [q.MPoint2D() for _ in range(3)]
    a, s = 0.3, 1.0 + 2e-5
    for i, (x, y) in enumerate([(0.0, 0.0), (100.0, 10.0), (30.0, 120.0)]):
        old[i].PointName = new[i].PointName = f"P{i}"
        old[i].X, old[i].Y = x, y
        new[i].X = 500.0 + s * (x * math.cos(a) - y * math.sin(a))
        new[i].Y = 800.0 + s * (x * math.sin(a) + y * math.cos(a))
    four = q.MCoordFourParamTransfer(old, new)
    assert math.cos(four.Alfa) == pytest.approx(math.cos(a), abs=1e-12)  # the rotation, up to its sense
    assert four.Scale == pytest.approx(2e-5, abs=1e-10)
    assert len(four.VX) == 3
    p = four.TransferCoord(old[1])
    assert (p.PointName, p.X, p.Y) == ("P1", pytest.approx(new[1].X, abs=1e-7), pytest.approx(new[1].Y, abs=1e-7))
    three = q.MCoordThreeParamTransfer(10.0, -5.0, 0.0)
    assert three.TransferCoord(old[1]).X == pytest.approx(110.0)
