"""The reduction to the Gauss plane from Python changes the host's station records in place."""

import quenor as q
from conftest import PLAN, TRUTH, point, station


def test_reduction_changes_the_stations_in_place():
    stations = [station(n, t, 0.0) for n, t in PLAN.items()]
    # 100 km east of the central meridian (Y constant 0): the scale correction lengthens the distances.
    pts = [point(n, x, y + 100_000.0) for n, (x, y) in TRUTH.items()]
    h = q.MKnHeight()
    h.PName, h.H = "A", 50.0
    before = [s.SideValue for s in stations[0].SideValus]
    with q.MMeasGaussPrjCorrect(stations, [h], pts, 0.0, 0.0, 0.0, 6_371_000.0) as g:
        assert g.CheckGaussPrjData()
        g.GetTotalPoint()
        g.GetTotalStationPoint()
        assert g.CalApproHeight(), g.GetErrorMsg()
        g.CalInstruGeoHeight()
        g.CalAveHeightPrj()
        g.CalGaussHeighPrj()
        g.CalGaussLenghtPrj()
        assert g.CalAngularCorrection(), g.GetErrorMsg()
        copies = g.SurveyStaDataInfos
    after = [s.SideValue for s in stations[0].SideValus]
    assert all(b > a for a, b in zip(before, after))  # the host's own records were reduced
    assert [s.SideValue for s in copies[0].SideValus] == after
