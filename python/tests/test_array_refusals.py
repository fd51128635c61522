"""The array conversions take arrays of real numbers of one shape and refuse anything else: None (and None
inside a list) is a NullReferenceError, other dtypes a TypeError, two shapes an ArgumentError."""

import datetime

import numpy as np
import pytest

import quenor as q

GOOD = np.array([30.0, 31.0])


def converters():
    g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
    w = q.GeoCoordTransferConverter()
    return [g.BLToXYArray, g.XYToBLArray, w.WGSToGCJArray, w.GCJToWGSArray, w.GCJToWGSExactArray,
            w.GCJToBaiduArray, w.BaiduToGCJArray]


@pytest.mark.parametrize("a, b, error", [
    (None, None, q.NullReferenceError),
    (None, GOOD, q.NullReferenceError),
    (GOOD, None, q.NullReferenceError),
    ([30.0, None], [117.0, 118.0], q.NullReferenceError),          # was NaN
    ([[30.0], [None]], [[117.0], [118.0]], q.NullReferenceError),
    (["30", "31"], GOOD, TypeError),                                # texts are not numbers
    (np.array([True, False]), GOOD, TypeError),                     # nor are booleans
    (np.array([1 + 2j, 3j]), GOOD, TypeError),
    (np.array([object(), object()]), GOOD, TypeError),
    ([datetime.date.today()] * 2, GOOD, TypeError),
    (np.array(["2024-01-01"] * 2, dtype="datetime64[D]"), GOOD, TypeError),
    ([1.0, 2.0, 3.0], GOOD, q.ArgumentError),                       # mismatched shapes
    (np.zeros((2, 1)), GOOD, q.ArgumentError),
    ([[1.0, 2.0], [3.0]], GOOD, TypeError),                          # ragged: not an array of numbers
])
def test_refusals(a, b, error):
    for convert in converters():
        with pytest.raises(error):
            convert(a, b)


def test_refusals_are_of_the_families_python_expects():
    assert issubclass(q.NullReferenceError, TypeError)
    assert issubclass(q.ArgumentError, ValueError)


@pytest.mark.parametrize("a, b", [
    (np.array([30, 31], dtype=np.int32), np.array([117, 118], dtype=np.uint16)),  # integers as their doubles
    ([30.0, 31.0], (117.0, 118.0)),                                                  # lists and tuples
    (np.array([30.0, 31.0], dtype=np.float32), np.array([117.0, 118.0])),
    (np.asfortranarray([[30.0, 31.0], [32.0, 33.0]]), np.array([[117.0, 118.0], [116.0, 115.0]])),
    (np.array([30.0, 31.0, 32.0, 33.0])[::2], np.array([117.0, 118.0])),            # a strided view
])
def test_accepted_inputs_give_the_per_point_results(a, b):
    g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
    x, y = g.BLToXYArray(a, b)
    fa, fb = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    assert x.shape == fa.shape and x.dtype == np.float64
    for idx in np.ndindex(fa.shape):
        assert (x[idx], y[idx]) == g.BLToXY(float(fa[idx]), float(fb[idx]))


def test_scalars_and_empty_arrays():
    g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
    x, y = g.BLToXYArray(30.0, 117.0)
    assert x.shape == () and (float(x), float(y)) == g.BLToXY(30.0, 117.0)
    x, y = g.BLToXYArray(np.empty(0), [])
    assert x.shape == (0,)


def test_none_in_a_list_of_facade_objects_is_a_null_reference():
    p = q.MPoint2D()
    p.PointName, p.X, p.Y = "A", 1.0, 2.0
    with pytest.raises(q.NullReferenceError):
        q.MCoordFourParamTransfer([p, None], [p, p])
