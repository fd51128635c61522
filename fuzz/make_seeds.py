#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/) in the byte layout that
FuzzInput.h decodes: a few sound jobs and a few with the kinds of bad figures a host may pass.
Run from anywhere; it rewrites only the seed_* files."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

A, B, C, BM1, E, EMOJI, EMPTY, BM7, SURROGATE = range(9)
NULL = 0xFF


def byte(b):
    return bytes([b])


def dbl(x, scale=1.0):
    """A decimal near x on the grid scale/64 (mode byte 64 and an int16)."""
    return byte(64) + struct.pack(">h", max(-32768, min(32767, round(x * 64.0 / scale))))


def raw(x):
    """Exactly x (mode byte 48 and the bit pattern)."""
    return byte(48) + struct.pack(">d", x)


def special(i):
    return byte(16) + byte(i)


NAN, INF = byte(0), byte(1)
REF = byte(0)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed_" + name), "wb") as f:
        f.write(data)


# --- leveling -----------------------------------------------------------------------------------
def obs(sp, ep, dh, km, sta=4):
    return REF + byte(sp) + byte(ep) + raw(dh) + raw(km) + byte(sta)


def bench(name, h):
    return REF + byte(name) + raw(h)


def leveling(free, stations, observations, benchmarks, tail=b""):
    return (byte(free) + byte(stations) + byte(len(observations)) + b"".join(observations)
            + byte(len(benchmarks)) + b"".join(benchmarks) + tail)


loop = [obs(BM1, A, 1.5874, 1.2), obs(A, B, 2.8449, 0.9), obs(B, BM1, -4.4341, 1.6)]
write("leveling", "loop", leveling(0, 0, loop, [bench(BM1, 48.5312)], b"\x00\x00" + dbl(7.0)))
write("leveling", "free_stations", leveling(1, 1, loop + [obs(A, C, 0.75, 0.4, 6), obs(C, B, 2.09, 0.5, 3)],
                                            [bench(BM1, 48.5312)]))
write("leveling", "forth_and_back",
      leveling(0, 0, loop + [obs(A, BM1, -1.5880, 1.2), obs(E, BM7, 0.2, 0.3), obs(BM7, E, -0.2011, 0.3),
                             obs(BM1, E, 3.0, 2.0)], [bench(BM1, 48.5312), bench(BM7, 51.7302)],
               b"\x00\x01" + dbl(10.0)))
write("leveling", "bad_figures", leveling(0, 0, [obs(BM1, A, 1e308, 1.2), obs(A, B, 1.0, 1e-20),
                                                 obs(B, BM1, -2.0, 4.9e-324), obs(B, B, 0.0, 1.0)],
                                          [bench(BM1, float("nan")), bench(BM1, 12.0)]))
write("leveling", "no_benchmark", leveling(0, 0, loop, []))

# --- plane --------------------------------------------------------------------------------------
TRUTH = {A: (1000.0, 2000.0), B: (1003.7, 2350.2), C: (1020.4, 2710.9), BM1: (1340.6, 2010.3),
         E: (1330.1, 2380.8), BM7: (1360.5, 2700.2)}


def packed_dms(rad):
    deg = math.degrees(rad) % 360.0
    d = math.floor(deg)
    m = math.floor((deg - d) * 60.0)
    s = ((deg - d) * 60.0 - m) * 60.0
    return d + m / 100.0 + s / 10000.0


def station(st, targets, offset, corrupt=None):
    ox, oy = TRUTH[st]
    dirs, sides = b"", b""
    for t in targets:
        tx, ty = TRUTH[t]
        az = math.atan2(ty - oy, tx - ox) - offset
        value = corrupt if corrupt is not None else packed_dms(az)
        dirs += byte(1) + REF + byte(t) + raw(value) + raw(1.8) + byte(4)
        sides += byte(1) + REF + byte(t) + raw(math.hypot(tx - ox, ty - oy)) + raw(1.25) + raw(2.0) + raw(3.0) \
            + byte(2) + byte(1)
    return REF + byte(st) + byte(len(targets)) + dirs + byte(len(targets)) + sides


def known(name):
    return REF + byte(name) + raw(TRUTH[name][0]) + raw(TRUTH[name][1])


def plane(stations, knowns, tail=b"\x00\x00\x00"):
    return (byte(len(stations)) + b"".join(stations) + byte(len(knowns)) + b"".join(knowns) + tail
            + raw(1.5) + raw(2.0) + raw(2.0) + byte(0))


net = [station(A, [B, BM1, E], 0.4), station(E, [B, C, BM7, BM1], 1.1)]
write("plane", "network", plane(net, [known(BM1), known(A)]))
write("plane", "free_stations", plane(net + [station(C, [B, E, BM7], 2.0)], []))
write("plane", "bad_readings", plane([station(A, [B, BM1, E], 0.4, corrupt=400.0), station(E, [B, C], 0.0, 45.75)],
                                     [known(BM1), known(A)], b"\x01\x01" + REF + byte(A) + byte(B) + raw(1e308)
                                     + NAN + NAN + NAN + byte(0) + byte(0) + b"\x00\x01\x02" + byte(A) + byte(B)))
write("plane", "known_conflict", plane(net, [known(BM1), REF + byte(A) + raw(1340.6) + raw(2010.3)]))

# --- transform ----------------------------------------------------------------------------------
pts = [(3781230.112, 512093.440), (3781802.951, 513760.002), (3779910.330, 514420.775), (3780011.024, 511900.019)]


def tpoint(name, x, y):
    return REF + byte(name) + raw(x) + raw(y)


old = byte(len(pts)) + b"".join(tpoint(i, x, y) for i, (x, y) in enumerate(pts))
derived = byte(1) + raw(2.5e-5) + raw(-120.3) + raw(88.7) + b"".join(raw(0.003 * i) + raw(-0.002 * i) for i in range(len(pts)))
query = byte(2) + tpoint(E, 3780500.0, 513000.0) + tpoint(EMOJI, 3790000.0, 520000.0)
write("transform", "three_param", byte(1) + byte(0) + old + derived + query)
write("transform", "four_param", byte(2) + byte(0) + old + derived + query)
write("transform", "explicit", byte(0) + byte(0) + raw(-120.3) + raw(88.7) + raw(2.5e-5) + query)
write("transform", "nan_point", byte(2) + byte(0) + old[:-17] + byte(48) + struct.pack(">d", float("nan")) + raw(1.0)
      + byte(0) + byte(len(pts)) + b"".join(tpoint(i, x, y) for i, (x, y) in enumerate(pts)) + query)
write("transform", "one_place", byte(2) + byte(0) + byte(3) + tpoint(A, 1.0, 2.0) * 3 + byte(0) + byte(3)
      + tpoint(A, 5.0, 6.0) * 3 + query)

# --- projection ---------------------------------------------------------------------------------
def call(op, u, v):
    return raw(u) + raw(v) + byte(op)


write("projection", "cgcs2000", byte(4) + raw(117.0) + byte(4) + call(0, 39.9, 116.4) + call(1, 4420000.0, 35000.0)
      + call(0, -33.9, 151.2) + call(0, 89.9999, 179.0) + byte(1))
write("projection", "webmap", byte(1) + raw(111.0) + byte(5) + call(2, 39.908, 116.397) + call(3, 39.909, 116.403)
      + call(4, 22.54, 114.06) + call(5, 31.23, 121.47) + call(6, 31.236, 121.48))
write("projection", "extremes", byte(0) + NAN + byte(6) + call(0, 90.0, 0.0) + call(1, 1e15, -1e15)
      + NAN + INF + byte(0) + call(4, 1e308, -1e308) + call(2, 0.0, 73.0) + call(0, 0.0, 300.0))

# --- track --------------------------------------------------------------------------------------
def track_point(i, dy, dz, gauge=1435.0, at=None, chainage=None):
    """Point i of a straight section; `at` (dy, dz) puts a joint record on the measured centre of a
    section point while its deviations differ."""
    mdy, mdz = at if at is not None else (dy, dz)
    design = raw(1000.0 + 0.6 * i) + raw(2000.0) + raw(50.0)
    meas = raw(1000.0 + 0.6 * i) + raw(2000.0 + mdy / 1000.0) + raw(50.0 + mdz / 1000.0)
    ofs = raw(dy) + raw(dz) + raw(dy) + raw(dy) + raw(dz) + raw(dz)
    sup = raw(0.0) + raw(0.5) + raw(0.5)
    ch = byte(1) if chainage is None else byte(0) + raw(chainage)
    return byte(i % 9) + byte((i + 1) % 9) + ch + design + meas + ofs + sup + byte(1) + raw(gauge + 0.4) \
        + raw(0.4)


def track(n, dmin, dmax, settings=b"\x00"):
    items = byte(n) + b"".join(REF + track_point(i, 0.2 * i, -0.1 * i) for i in range(n))
    last = (0.2 * (n - 1), -0.1 * (n - 1))
    return (raw(0.6) + raw(100.0) + items + REF + track_point(0, dmin, dmin, at=(0.0, 0.0), chainage=100.6)
            + REF + track_point(n - 1, dmax, dmax, at=last, chainage=100.0 + 0.6 * n)
            + byte(1) + settings + byte(1))


write("track", "both_ends", track(10, 2.0, -1.5))
write("track", "one_end", raw(0.6) + raw(100.0) + byte(6) + b"".join(REF + track_point(i, 1.0, 0.5) for i in range(6))
      + REF + track_point(0, 3.0, 1.0, at=(1.0, 0.5), chainage=100.6) + byte(NULL) + byte(0) + byte(0) + byte(0))
write("track", "zero_taper", track(8, 5.0, -5.0, byte(2) + raw(0.0) + byte(5) + raw(0.0) + byte(6)))
write("track", "bad_limits", track(5, 1.0, 1.0, byte(3) + NAN + byte(0) + special(4) + byte(2) + INF + byte(7)))

# --- sparse -------------------------------------------------------------------------------------
# kind (0 leveling, 1 free leveling, 2 … 7 the plane adjusters), the grid's two size bytes, two bytes of
# its generator's seed, the number of spoils and each spoil's bytes, then the adjuster's flags.
def sparse(kind, rows, cols, seed, spoils=b"", nspoils=0, flags=b"\x00\x00\x00"):
    return byte(kind) + byte(rows) + byte(cols) + struct.pack(">H", seed) + byte(nspoils) + spoils + flags


write("sparse", "leveling", sparse(0, 2, 3, 17, flags=b"\x00"))
write("sparse", "leveling_free_stations", sparse(1, 10, 10, 4242, flags=b"\x01"))
# A benchmark twice at another height, a line to itself, a NaN height difference.
write("sparse", "leveling_spoiled", sparse(0, 0, 0, 99, byte(6) + b"\x00\x05" + b"\x00\x02" + byte(1) + dbl(3.0)
                                           + byte(3) + b"\x01\x00" + b"\x00\x00"
                                           + byte(0) + b"\x00\x07" + b"\x00\x01" + NAN, 3, b"\x00"))
for kind, name in [(2, "plane"), (3, "plane_free"), (4, "plane_helmert"), (5, "plane_helmert_free"),
                   (6, "plane_quasi_stable"), (7, "plane_constrained")]:
    write("sparse", name, sparse(kind, kind % 4, (kind + 1) % 4, 31 * kind))
# The rigorous estimation (both flag bytes after the error model's and the unit weight's), one cycle.
write("sparse", "plane_helmert_rigorous", sparse(4, 0, 0, 5, flags=b"\x00\x00\x01\x01"))
# A known point twice elsewhere, a negative a-priori error, a station's observations dropped.
write("sparse", "plane_spoiled", sparse(2, 1, 1, 5, byte(7) + b"\x00\x10" + b"\x00\x20" + b"\x00\x30" + b"\x00\x01"
                                        + byte(0) + dbl(0.5, 10.0)
                                        + byte(1) + b"\x00\x11" + b"\x00\x21" + b"\x00\x31" + dbl(-1.5)
                                        + byte(9) + b"\x00\x12" + b"\x00\x22" + b"\x00\x32" + b"\x00\x40", 3))
