"""Shared builders for the Python tests: leveling lines, benchmarks and a small plane network made from
true coordinates (every station reads its targets on a turned circle and measures exact distances)."""

import math

import pytest

import quenor as q


def line(sp, ep, dh, km, sta=10):
    o = q.MElevationDifference()
    o.SP, o.EP, o.DiffValue, o.Dist, o.StaNum = sp, ep, dh, km, sta
    return o


def bench(name, h):
    k = q.MKnHeight()
    k.PName, k.H = name, h
    return k


def point(name, x, y):
    p = q.MPoint2D()
    p.PointName, p.X, p.Y = name, x, y
    return p


def dms(rad):
    """Radians -> packed ddd.mmss (rounded to 1e-6 s)."""
    sec = round(math.degrees(rad) * 3600.0, 6)
    d = int(sec // 3600)
    sec -= d * 3600
    m = int(sec // 60)
    sec -= m * 60
    return d + m / 100.0 + sec / 10000.0


# Four points: A and B known, C and 导线D (a name outside ASCII) new.
TRUTH = {"A": (1000.0, 1000.0), "B": (1000.0, 1500.0), "C": (1400.0, 1300.0), "导线D": (1350.0, 900.0)}
PLAN = {"A": ["B", "C", "导线D"], "B": ["A", "C"], "C": ["A", "B", "导线D"], "导线D": ["A", "C"]}


def station(name, targets, offset):
    st = q.MSurveyStationDataInfo()
    st.StationName = name
    dirs, sides = [], []
    x0, y0 = TRUTH[name]
    for t in targets:
        x1, y1 = TRUTH[t]
        az = math.atan2(y1 - y0, x1 - x0) - offset
        az %= 2 * math.pi
        d = q.MSurveyDirectData()
        d.StationName, d.TargetName, d.DirValue, d.MSErr = name, t, dms(az), 1.0
        dirs.append(d)
        s = q.MSurveySideData()
        s.StationName, s.TargetName, s.SideValue = name, t, math.hypot(x1 - x0, y1 - y0)
        s.FixedErr, s.ScaledErr = 2.0, 2.0
        sides.append(s)
    st.DirValues, st.SideValus = dirs, sides
    return st


@pytest.fixture
def plane_bundle():
    b = q.MAdjInitDataInfo()
    b.KnownPoints = [point("A", *TRUTH["A"]), point("B", *TRUTH["B"])]
    b.ObserverValues = [station(n, t, 0.3 * i) for i, (n, t) in enumerate(PLAN.items())]
    b.MSError, b.FixedError, b.ScaledError = 1.0, 2.0, 2.0
    return b
