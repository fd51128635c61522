"""Blunder detection from Python: a planted blunder in a leveling net is named first and rejected; the
w-test and data snooping accept any of the adjusters; the plane test runs on a plane adjuster."""

import pytest

import quenor as q
from conftest import bench, line


def grid_network(blunder_at=None, size=4):
    """A size×size grid of leveling points 1 km apart, heights i + 2j metres, exact lines with a planted
    error of 30 mm on one of them."""
    h = {f"P{i}{j}": float(i + 2 * j) for i in range(size) for j in range(size)}
    obs = []
    for i in range(size):
        for j in range(size):
            for di, dj in ((1, 0), (0, 1)):
                if i + di < size and j + dj < size:
                    a, b = f"P{i}{j}", f"P{i + di}{j + dj}"
                    dh = h[b] - h[a]
                    if blunder_at == (a, b):
                        dh += 0.030
                    obs.append(line(a, b, dh, 1.0))
    return obs, [bench("P00", 0.0)]


def test_planted_leveling_blunder_is_named_and_rejected():
    obs, kn = grid_network(blunder_at=("P11", "P12"))
    adj = q.MParamLevelAdjust(obs, kn, q.LevelWeightType.LWTDistance)
    assert adj.LeastSquareAdjust()
    test = q.MLevelObservationTest(2.0)  # 2 mm per √km
    infos = test.CalObservationTest(adj)
    worst = max(infos, key=lambda r: abs(r.W))
    assert (worst.SP, worst.EP) == ("P11", "P12") and worst.Flagged and worst.MDB > 0
    snoop = q.MLevelDataSnooping(2.0)
    assert snoop.CalDataSnooping(adj), snoop.GetErrorMsg()
    rejected = snoop.GetRejectedObs()
    assert [(r.SP, r.EP) for r in rejected] == [("P11", "P12")]
    for p in snoop.CalFinalPointAccuracy():
        i, j = int(p.PName[1]), int(p.PName[2])
        assert p.H == pytest.approx(i + 2 * j, abs=1e-9)
    # The free network's adjuster is accepted too.
    free = q.MFreeNetLevelAdjust(obs, kn, q.LevelWeightType.LWTDistance)
    assert free.LeastSquareAdjust()
    assert q.MLevelObservationTest(2.0).CalObservationTest(free) is not None


def test_bad_settings_are_refused_with_a_message():
    obs, kn = grid_network()
    adj = q.MParamLevelAdjust(obs, kn, q.LevelWeightType.LWTDistance)
    assert adj.LeastSquareAdjust()
    test = q.MLevelObservationTest(float("nan"))
    assert test.CalObservationTest(adj) is None
    assert test.GetErrorMsg()


def test_plane_observation_test(plane_bundle):
    cal = q.MApproxCoordinateCal(plane_bundle)
    assert cal.CalApproxCoords()
    adj = q.MParamPlaneAdjust(plane_bundle, cal.GetApproxCoords(), q.MSideMSEType.MSMLinear,
                              q.MUnitWeightType.Posterior, 10)
    assert adj.LSAdjust(0.001)
    infos = q.MPlaneObservationTest().CalObservationTest(adj)
    assert len(infos) == 20 and {r.Type for r in infos} == {"L", "S"}
    assert not any(r.Flagged for r in infos)  # error-free observations
