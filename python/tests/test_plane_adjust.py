"""A plane job end to end: approximate coordinates, each of the four adjusters, every accuracy output;
error-free observations adjust back to the truth; the adjusters keep the host's inputs alive."""

import gc

import pytest

import quenor as q
from conftest import TRUTH

ADJUSTERS = [
    ("param", lambda b, p: q.MParamPlaneAdjust(b, p, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 20)),
    ("free", lambda b, p: q.MFreeNetPlaneAdjust(b, p, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 20)),
    ("helmert", lambda b, p: q.MHelmertPlaneVarianceEstimation(
        b, p, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 20, False)),
    ("helmert-free-rigorous", lambda b, p: q.MHelmertFreeNetPlaneAdjust(
        b, p, q.MSideMSEType.MSMSQRT, q.MUnitWeightType.Posterior, 20, True)),
]


def approximate(bundle, shift=0.0):
    cal = q.MApproxCoordinateCal(bundle)
    assert cal.CalApproxCoords(), cal.GetErrorMsg()
    points = cal.GetApproxCoords()
    for p in points[2:]:  # the new points, a few centimetres off
        p.X += shift
        p.Y -= shift
    return points


@pytest.mark.parametrize("name, make", ADJUSTERS, ids=[a[0] for a in ADJUSTERS])
def test_error_free_network_adjusts_back_to_the_truth(plane_bundle, name, make):
    points = approximate(plane_bundle, 0.04 if name.startswith(("param", "helmert")) and "free" not in name else 0.0)
    adj = make(plane_bundle, points)
    assert adj.GetErrorMsg() == ""
    assert adj.LSAdjust(0.001), adj.GetErrorMsg()
    acy = adj.CalPointAccuracy()
    assert [a.PName for a in acy] == [p.PointName for p in points]
    for a, p in zip(acy, points):
        x, y = TRUTH[a.PName]
        assert a.X == pytest.approx(x, abs=1e-6) and a.Y == pytest.approx(y, abs=1e-6)
        assert (p.X, p.Y) == (a.X, a.Y)  # the host's points hold the adjusted coordinates
    assert len(adj.CalDirAcy()) == 10 and len(adj.CalSidAcy()) == 10
    rel = adj.CalRelAcyByObs()
    assert rel and all(r.S > 0 for r in rel)
    assert isinstance(adj.CalRelAcyBySrchDist(1000.0), list)
    para = adj.CalParaAcy()
    assert (para.DirNum, para.SidNum, para.KnPNum, para.StaNum) == (10, 10, 2, 4)
    if "helmert" in name:
        assert len(adj.GetWcita()) == 2
        assert len(adj.GetTS()) == adj.GetIterTimes()


def test_solver_choice_property(plane_bundle):
    results = {}
    for choice in (q.MSolverChoice.Dense, q.MSolverChoice.Sparse):
        points = approximate(plane_bundle, 0.03)
        adj = q.MParamPlaneAdjust(plane_bundle, points, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 10)
        assert adj.SolverChoice == q.MSolverChoice.Auto
        adj.SolverChoice = choice
        assert adj.SolverChoice == choice
        assert adj.LSAdjust(0.0001), adj.GetErrorMsg()
        results[choice] = [(a.X, a.Y, a.Mp) for a in adj.CalPointAccuracy()]
    for d, s in zip(results[q.MSolverChoice.Dense], results[q.MSolverChoice.Sparse]):
        assert s == pytest.approx(d, rel=1e-9, abs=1e-12)


def test_known_points_fixed_by_the_parametric_adjustment(plane_bundle):
    points = approximate(plane_bundle, 0.03)
    adj = q.MParamPlaneAdjust(plane_bundle, points, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Priori, 10)
    assert adj.LSAdjust(0.001)
    acy = adj.CalPointAccuracy()
    assert all(a.Mp == 0.0 for a in acy[:2]) and all(a.Mp > 0.0 for a in acy[2:])
    assert adj.CalParaAcy().PostUW == 1.0  # a-priori unit weight
    for d in adj.CalDirAcy():
        assert d.M == 1.0 and d.Type == "L"


def test_inputs_dropped_by_python_stay_alive(plane_bundle):
    points = approximate(plane_bundle, 0.02)
    adj = q.MParamPlaneAdjust(plane_bundle, points, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 10)
    del points
    gc.collect()
    assert adj.LSAdjust(0.001), adj.GetErrorMsg()
    assert adj.CalPointAccuracy()[3].X == pytest.approx(TRUTH[adj.CalPointAccuracy()[3].PName][0], abs=1e-6)


def test_failures_and_lifecycle(plane_bundle):
    points = approximate(plane_bundle)
    adj = q.MParamPlaneAdjust(plane_bundle, points, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 10)
    assert adj.CalPointAccuracy() is None  # before a successful adjustment
    with pytest.raises(TypeError):
        q.MParamPlaneAdjust(None, points, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 10)
    # A single known point cannot fix the network: the message names the free network as the way.
    one = q.MAdjInitDataInfo()
    one.KnownPoints = plane_bundle.KnownPoints[:1]
    one.ObserverValues = plane_bundle.ObserverValues
    one.MSError, one.FixedError, one.ScaledError = 1.0, 2.0, 2.0
    pts = approximate(plane_bundle)
    lone = q.MParamPlaneAdjust(one, [pts[0]] + pts[2:] + [pts[1]], q.MSideMSEType.MSMLinear,
                               q.MUnitWeightType.Posterior, 10)
    assert not lone.LSAdjust(0.001)
    assert "自由网平差" in lone.GetErrorMsg()
    with adj:
        pass
    with pytest.raises(q.InvalidOperationError):
        adj.LSAdjust(0.001)
    assert points[0].PointName == "A"  # the host's objects are intact after Dispose


def test_plane_files_from_python(plane_bundle, tmp_path):
    points = approximate(plane_bundle, 0.02)
    adj = q.MFreeNetPlaneAdjust(plane_bundle, points, q.MSideMSEType.MSMLinear, q.MUnitWeightType.Posterior, 10)
    assert adj.LSAdjust(0.001)
    r = q.MPlaneAjustResult()
    r.ApproxCoords, r.KnownPoints = points, plane_bundle.KnownPoints
    r.PointAcys, r.DirAcys, r.SidAcys = adj.CalPointAccuracy(), adj.CalDirAcy(), adj.CalSidAcy()
    r.RelativeAcys, r.NeighborRelAcys = adj.CalRelAcyByObs(), adj.CalRelAcyBySrchDist(1000.0)
    r.ParamAcy, r.AdjustType = adj.CalParaAcy(), 2
    limits = q.MPlaneAdjustLimitErrorInfo()
    io = q.MPlaneAdjustFileIO()
    names = ["平面报告.txt", "map.txt", "over.txt"]
    assert io.SaveAdjustResultInfo(r, str(tmp_path / names[0])), io.GetErrorMsg()
    assert io.SaveAdjustToMapFile(r, str(tmp_path / names[1])), io.GetErrorMsg()
    assert io.SaveLimitOverRunInfo(r, str(tmp_path / names[2]), limits), io.GetErrorMsg()
    for n in names:
        data = (tmp_path / n).read_bytes()
        assert data and data.endswith(b"\r\n")
        data.decode("gbk")
    with pytest.raises(ValueError):
        io.SaveAdjustResultInfo(r, "bad\0name.txt")
