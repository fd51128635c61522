"""A leveling job end to end: the worked network's figures (the same as the C++ facade tests), the
free network, both reports, and the host errors."""

import math
import os

import pytest

import quenor as q
from conftest import bench, line


def worked():
    # A known at 100 m; A->B 1.000 m (1 km), B->C 2.000 m (1 km), A->C 3.006 m (2 km).
    return [line("A", "B", 1.000, 1), line("B", "C", 2.000, 1), line("A", "C", 3.006, 2)]


def rel(expected, actual):
    assert actual == pytest.approx(expected, rel=1e-9, abs=0.0)


def test_worked_network_figures():
    with q.MParamLevelAdjust(worked(), [bench("A", 100.0)], q.LevelWeightType.LWTDistance) as adj:
        assert adj.LeastSquareAdjust()
        assert adj.GetErrorMsg() is None
        acy = adj.CalParaAcy()
        rel(3.0, acy.Sigma)
        assert (acy.R, acy.LuNumber) == (1, 3)
        points = adj.CalLevelPointAccuracy()
        assert [p.PName for p in points] == ["A", "B", "C"]
        assert points[0].Mh == 0.0
        rel(101.0015, points[1].H)
        rel(2.598076211353222, points[1].Mh)
        rel(3.0, points[2].Mh)
        diffs = adj.CalLevelDiffAccuracy()
        rel(-3.0, diffs[2].V)
        assert diffs[2].P == 0.5


def test_free_network_and_reports(tmp_path):
    obs = worked()
    kn = [bench("A", 100.0)]
    fixed = q.MParamLevelAdjust(obs, kn, q.LevelWeightType.LWTDistance)
    free = q.MFreeNetLevelAdjust(obs, kn, q.LevelWeightType.LWTDistance)
    assert fixed.LeastSquareAdjust() and free.LeastSquareAdjust()
    # The free network has the same residuals as the fixed one.
    for a, b in zip(fixed.CalLevelDiffAccuracy(), free.CalLevelDiffAccuracy()):
        assert a.V == pytest.approx(b.V, abs=1e-9)

    result = q.MLevelAjustResult()
    result.LevelPointAcys = fixed.CalLevelPointAccuracy()
    result.LevelDiffAcys = fixed.CalLevelDiffAccuracy()
    result.LevelParamAcy = fixed.CalParaAcy()
    result.KnPtHeight = kn
    result.ApproxHeight = fixed.CalApproxHeight()
    io = q.MLevelAdjustFileIO()
    report = tmp_path / "平差报告.txt"
    assert io.SaveAdjustResultInfo(result, str(report))
    closure = tmp_path / "closure.txt"
    fixed.CalMd()
    assert io.SaveLoopAndLineCloseInfo(fixed.LineClosure(), fixed.LoopClosure(), str(closure), 20.0,
                                       fixed.GetOppsiteDiffObs())
    for path in (report, closure):
        data = path.read_bytes()
        assert data and b"\r\n" in data and b"\n\n" not in data.replace(b"\r\n", b"")
        data.decode("gbk")  # GBK text throughout
    assert not io.SaveAdjustResultInfo(result, str(tmp_path / "missing" / "r.txt"))


def test_failure_message_and_errors():
    # A line from a point to itself is refused with the library's message.
    adj = q.MParamLevelAdjust([line("A", "A", 1.0, 1.0)], [bench("A", 1.0)], q.LevelWeightType.LWTDistance)
    assert not adj.LeastSquareAdjust()
    assert "起点与终点相同" in adj.GetErrorMsg()
    assert adj.CalParaAcy() is None and adj.CalLevelPointAccuracy() is None
    with pytest.raises(TypeError):  # a None element of a host array
        q.MParamLevelAdjust([None], [], q.LevelWeightType.LWTDistance)
    with pytest.raises(q.NullReferenceError):
        line("A", "B", 1.0, 1.0).SP = None
    none_arrays = q.MParamLevelAdjust(None, None, q.LevelWeightType.LWTDistance)
    assert not none_arrays.LeastSquareAdjust()  # an empty network, not a crash
    adj.Dispose()
    adj.Dispose()  # repeatable
    with pytest.raises(q.InvalidOperationError):
        adj.LeastSquareAdjust()
    with pytest.raises(RuntimeError):
        q.MParamLevelAdjust().LeastSquareAdjust()  # made without a network


def test_inputs_dropped_by_python_do_not_matter():
    adj = q.MParamLevelAdjust(worked(), [bench("A", 100.0)], q.LevelWeightType.LWTDistance)
    import gc

    gc.collect()
    assert adj.LeastSquareAdjust()
    rel(101.0015, adj.CalLevelPointAccuracy()[1].H)


def test_solver_choice_property():
    for cls in (q.MParamLevelAdjust, q.MFreeNetLevelAdjust):
        with cls(worked(), [bench("A", 100.0)], q.LevelWeightType.LWTDistance) as dense, \
                cls(worked(), [bench("A", 100.0)], q.LevelWeightType.LWTDistance) as sparse:
            assert dense.SolverChoice == q.MSolverChoice.Auto
            sparse.SolverChoice = q.MSolverChoice.Sparse
            assert sparse.SolverChoice == q.MSolverChoice.Sparse
            assert dense.LeastSquareAdjust() and sparse.LeastSquareAdjust()
            assert not dense.UsesSparse and sparse.UsesSparse
            for a, b in zip(dense.CalLevelPointAccuracy(), sparse.CalLevelPointAccuracy()):
                assert b.H == pytest.approx(a.H, rel=1e-12)
                assert b.Mh == pytest.approx(a.Mh, rel=1e-9)
            with pytest.raises(TypeError):
                sparse.SolverChoice = 2
