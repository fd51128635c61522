"""Records as Python sees them: names in and outside GBK, None where the facade accepts null, copies
from Data, Dispose and the context manager."""

import pytest

import quenor as q
from conftest import point


@pytest.mark.parametrize(
    "name, stored",
    [("K1", "K1"), ("导线点", "导线点"), ("a😀b", "a?b"), ("€", "€"), ("", ""), ("ÅÆ", "??")],
)
def test_names_round_trip_through_gbk(name, stored):
    p = point(name, 1.0, 2.0)
    assert p.PointName == stored


def test_data_is_a_copy():
    p = point("P", 1.0, 2.0)
    c = p.Data
    c.X = 99.0
    assert p.X == 1.0 and c.X == 99.0
    assert isinstance(c, q.MPoint2D)


def test_null_lists_and_disposed_records():
    b = q.MAdjInitDataInfo()
    assert b.KnownPoints is None  # an empty list reads as null on the bundle
    b.KnownPoints = [point("A", 0, 0)]
    assert [k.PointName for k in b.KnownPoints] == ["A"]
    b.KnownPoints = None
    assert b.KnownPoints is None
    st = q.MSurveyStationDataInfo()
    assert st.DirValues == []  # ... and as an empty list on a station
    with pytest.raises(TypeError):
        b.KnownPoints = [None]
    with q.MPoint2D() as p:
        p.X = 3.0
    with pytest.raises(q.InvalidOperationError):
        p.X
    with pytest.raises(q.InvalidOperationError):
        b.KnownPoints = [p]  # a disposed element


def test_enumerations_keep_their_values():
    assert int(q.MSideMSEType.MSMSQRT) == 1
    assert int(q.MUnitWeightType.Posterior) == 1
    assert int(q.MEllipsoidType.MCGCS2000) == 3
    assert int(q.MJPStatus.MMIN_AND_MAX) == 3
    assert int(q.LevelWeightType.LWTStationNumber) == 1
