"""Calls that run without the interpreter lock: other threads run meanwhile, and Dispose() of the object
waits for them (freeing the engine under a running call was a use after free)."""

import threading
import time

import numpy as np
import pytest

import quenor as q

from test_jobs import grid_leveling


def points(n):
    rng = np.random.default_rng(3)
    return rng.uniform(20.0, 50.0, n), rng.uniform(114.0, 120.0, n)


def run_in_thread(fn):
    box = {"started": threading.Event(), "done": threading.Event()}

    def body():
        box["started"].set()
        try:
            box["value"] = fn()
        except BaseException as e:  # noqa: BLE001 - handed to the test
            box["error"] = e
        box["done"].set()

    t = threading.Thread(target=body)
    t.start()
    box["started"].wait()
    return t, box


def test_an_array_conversion_lets_other_threads_run():
    lat, lng = points(2_000_000)
    g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
    t, box = run_in_thread(lambda: g.BLToXYArray(lat, lng))
    ticks = 0
    while not box["done"].is_set():
        ticks += 1
    t.join()
    assert "error" not in box and ticks > 1000


@pytest.mark.parametrize("make, call, n", [
    (lambda: q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0), lambda g, a, b: g.BLToXYArray(a, b), 3_000_000),
    (lambda: q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0),
     lambda g, a, b: g.XYToBLArray(a * 1e5, b * 1e3), 3_000_000),
    (lambda: q.GeoCoordTransferConverter(), lambda c, a, b: c.WGSToGCJArray(a, b), 1_500_000),
    (lambda: q.GeoCoordTransferConverter(), lambda c, a, b: c.GCJToWGSExactArray(a, b), 150_000),
])
def test_dispose_waits_for_a_running_array_conversion(make, call, n):
    lat, lng = points(n)
    with make() as ref:
        expected = call(ref, lat, lng)
    # The conversion takes a few tenths of a second; Dispose comes while it runs. (A conversion that had not
    # begun when Dispose came finds the object disposed: that attempt is tried again.)
    for _ in range(5):
        obj = make()
        t, box = run_in_thread(lambda: call(obj, lat, lng))
        time.sleep(0.05)
        running_when_disposed = not box["done"].is_set()
        obj.Dispose()
        t.join()
        if not isinstance(box.get("error"), q.InvalidOperationError):
            break
    # Disposed while it ran, and still every point converted on a live engine: Dispose waited for it.
    assert running_when_disposed
    assert "error" not in box, box.get("error")
    np.testing.assert_array_equal(box["value"][0], expected[0])
    np.testing.assert_array_equal(box["value"][1], expected[1])
    with pytest.raises(q.InvalidOperationError):
        call(obj, lat[:3], lng[:3])
    obj.Dispose()  # harmless when repeated


def test_dispose_waits_for_a_running_adjustment():
    bms, obs = grid_leveling(120)  # 14,400 points: some hundredths of a second on the sparse path
    lines = []
    for sp, ep, dh, km, sta in obs:
        o = q.MElevationDifference()
        o.SP, o.EP, o.DiffValue, o.Dist, o.StaNum = sp, ep, dh, km, sta
        lines.append(o)
    known = []
    for name, h in bms.items():
        k = q.MKnHeight()
        k.PName, k.H = name, h
        known.append(k)
    for _ in range(10):
        adj = q.MParamLevelAdjust(lines, known, q.LevelWeightType.LWTDistance)
        t, box = run_in_thread(adj.LeastSquareAdjust)
        time.sleep(0.003)
        running_when_disposed = not box["done"].is_set()
        adj.Dispose()
        t.join()
        if running_when_disposed and not isinstance(box.get("error"), q.InvalidOperationError):
            break
    assert running_when_disposed
    assert box.get("value") is True, box.get("error")
    with pytest.raises(q.InvalidOperationError):
        adj.LeastSquareAdjust()


def test_two_threads_converting_with_one_object_agree_with_one_thread():
    lat, lng = points(400_000)
    g = q.MGaussProjection(q.MEllipsoidType.MCGCS2000, 117.0)
    expected = g.BLToXYArray(lat, lng)
    runs = [run_in_thread(lambda: g.BLToXYArray(lat, lng)) for _ in range(3)]
    for t, box in runs:
        t.join()
        np.testing.assert_array_equal(box["value"][0], expected[0])
