#!/usr/bin/env python3
"""A leveling job and a plane job through the quenor Python module.

Run it with the interpreter the module was built for (the distribution's /usr/bin/python3 unless the
build chose another), from a build tree:

    PYTHONPATH=build/test/python /usr/bin/python3 examples/python/survey_job.py [OUTDIR]

or after `pip install .` (or `cmake --install`) with that interpreter alone.
"""

import math
import pathlib
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    raise SystemExit(f"{sys.executable} has no numpy: run this with the interpreter quenor was built for "
                     "(the distribution's /usr/bin/python3 by default)") from None

import quenor as q


def leveling(outdir: pathlib.Path) -> None:
    def line(sp: str, ep: str, dh: float, km: float) -> q.MElevationDifference:
        o = q.MElevationDifference()
        o.SP, o.EP, o.DiffValue, o.Dist = sp, ep, dh, km
        return o

    bm = q.MKnHeight()
    bm.PName, bm.H = "BM1", 48.5312
    obs = [line("BM1", "P1", 1.5874, 1.2), line("P1", "P2", 2.8449, 0.9), line("P2", "BM1", -4.4341, 1.6)]
    with q.MParamLevelAdjust(obs, [bm], q.LevelWeightType.LWTDistance) as adj:
        if not adj.LeastSquareAdjust():
            raise SystemExit(adj.GetErrorMsg())
        acy = adj.CalParaAcy()
        points = adj.CalLevelPointAccuracy()
        assert acy is not None and points is not None  # both are there after a successful adjustment
        print("leveling: sigma0 = %.2f mm" % acy.Sigma)
        for p in points:
            print("  %-4s %10.4f m  %6.2f mm" % (p.PName, p.H, p.Mh))
        result = q.MLevelAjustResult()
        result.LevelPointAcys = adj.CalLevelPointAccuracy()
        result.LevelDiffAcys = adj.CalLevelDiffAccuracy()
        result.LevelParamAcy = adj.CalParaAcy()
        result.KnPtHeight = [bm]
        result.ApproxHeight = adj.CalApproxHeight()
        report = outdir / "leveling_report.txt"
        if q.MLevelAdjustFileIO().SaveAdjustResultInfo(result, str(report)):
            print("  report:", report)


def plane() -> None:
    truth = {"A": (1000.0, 1000.0), "B": (1000.0, 1500.0), "C": (1400.0, 1300.0), "D": (1350.0, 900.0)}
    plan = {"A": ["B", "C", "D"], "B": ["A", "C"], "C": ["A", "B", "D"], "D": ["A", "C"]}

    def dms(rad: float) -> float:
        sec = round(math.degrees(rad % (2 * math.pi)) * 3600.0, 4)
        d, sec = divmod(sec, 3600)
        m, sec = divmod(sec, 60)
        return d + m / 100.0 + sec / 10000.0

    rng = np.random.default_rng(7)  # observation noise: 1" in directions, 2 mm in distances
    stations = []
    for name, targets in plan.items():
        st = q.MSurveyStationDataInfo()
        st.StationName = name
        dirs: list[q.MSurveyDirectData] = []
        sides: list[q.MSurveySideData] = []
        x0, y0 = truth[name]
        for t in targets:
            x1, y1 = truth[t]
            d = q.MSurveyDirectData()
            d.StationName, d.TargetName, d.DirValue, d.MSErr = name, t, dms(math.atan2(y1 - y0, x1 - x0) + rng.normal(0, 1) / 206264.8), 1.0
            s = q.MSurveySideData()
            s.StationName, s.TargetName, s.SideValue = name, t, math.hypot(x1 - x0, y1 - y0) + rng.normal(0, 0.002)
            s.FixedErr, s.ScaledErr = 2.0, 2.0
            dirs.append(d)
            sides.append(s)
        st.DirValues, st.SideValus = dirs, sides
        stations.append(st)
    known = []
    for name in ("A", "B"):
        p = q.MPoint2D()
        p.PointName, (p.X, p.Y) = name, truth[name]
        known.append(p)
    bundle = q.MAdjInitDataInfo()
    bundle.KnownPoints, bundle.ObserverValues = known, stations
    bundle.MSError, bundle.FixedError, bundle.ScaledError = 1.0, 2.0, 2.0
    with q.MApproxCoordinateCal(bundle) as cal:
        if not cal.CalApproxCoords():
            raise SystemExit(cal.GetErrorMsg())
        approx = cal.GetApproxCoords()
    with q.MParamPlaneAdjust(bundle, approx, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 20) as adj:
        if not adj.LSAdjust(0.001):
            raise SystemExit(adj.GetErrorMsg())
        accuracy = adj.CalPointAccuracy()
        overall = adj.CalParaAcy()
        assert accuracy is not None and overall is not None  # both are there after a successful adjustment
        print("plane: adjusted points (X, Y m; Mp, E, F mm; T ddd.mmss)")
        for a in accuracy:
            print("  %-4s %12.4f %12.4f %6.2f %6.2f %6.2f %9.4f" % (a.PName, a.X, a.Y, a.Mp, a.E, a.F, a.T))
        print("  unit-weight error %.3f\"" % overall.PostUW)


def projection() -> None:
    g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
    lat = np.linspace(30.0, 31.0, 5)
    lng = np.linspace(116.5, 117.5, 5)
    x, y = g.BLToXYArray(lat, lng)
    print("gauss (CGCS2000, L0 = 117°):")
    for row in zip(lat, lng, x, y):
        print("  %.4f %.4f -> %.4f %.4f" % row)


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(tempfile.mkdtemp(prefix="quenor_"))
    out.mkdir(parents=True, exist_ok=True)
    leveling(out)
    plane()
    projection()
