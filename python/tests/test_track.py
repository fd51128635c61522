"""The track joint through Python: a section whose ends match its neighbours joins, and an absent joint is
None."""

import quenor as q


def point(ch, gauge=1435.0):
    p = q.MTrackLDataInfo()
    p.SleeperName = f"S{int(ch)}"
    p.Chainage = ch
    p.DesignCenterX = ch
    p.MeasCenterX = ch
    p.DesignGauge = gauge
    p.MeasGauge = gauge
    return p


def test_joint_without_neighbours_keeps_the_points():
    pts = [point(float(c)) for c in range(0, 50, 5)]
    j = q.MTrackLinearJointAlgorithm(pts, None, None, q.MJPMethod.MDEFAULT)
    assert j.GetJointStatus() == q.MJPStatus.MNONE
    assert j.IsValidData(), j.GetErrorMsg()
    assert j.CalJoint(), j.GetErrorMsg()
    out = j.GetJonitData()
    assert [p.Chainage for p in out] == [p.Chainage for p in pts]
    assert j.GetErrorMsg() is None
