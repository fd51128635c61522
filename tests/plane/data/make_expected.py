#!/usr/bin/env python3
"""Writes the expected plane report files of this folder from the report layout, field by field.

The bundles come from report_bundles.txt (the tests read the same file). Every line ends in CR LF, text
is GBK, widths are counted in bytes, numbers are fixed-point with the stated decimals. The two
transformations of a free network are computed here from their defining formulas (the free bundle is
made so that both fits are exact in binary arithmetic, which the script checks). Run it from this
folder; check the files by eye after any change.
"""
import math
from decimal import Decimal

CRLF = b"\r\n"


def g(text):
    return text.encode("gbk")


def sp(n):
    return b" " * n


def cap(n, text):
    return sp(n) + g(text)


def right(b, width=0):
    return b" " * max(0, width - len(b)) + b


def fixed(v, d, width=0):
    if math.isfinite(v):
        # A value exactly half-way between two printed values would depend on the tie rule; keep the
        # fixtures clear of them.
        exact = Decimal(v)
        scaled = exact.scaleb(d)
        assert scaled - scaled.to_integral_value(rounding="ROUND_FLOOR") != Decimal("0.5"), (v, d)
        text = f"{v:.{d}f}"
    else:
        text = "nan" if math.isnan(v) else ("inf" if v > 0 else "-inf")
    return right(text.encode("ascii"), width)


def integer(v, width=0):
    return right(str(v).encode("ascii"), width)


D = b"-" * 135
D136 = b"-" * 136
A = b"*" * 135

H_APPROX = sp(23) + b"NO.                 Name                   X(m)                   Y(m)"
H_DIR = sp(13) + b"NO.                 FROM                   TO   TYPE   VALUE(dms)  M(sec)  V(sec)   RESULT(dms)     Ri"
H_SID = sp(13) + b"NO.                 FROM                   TO   TYPE     VALUE(m)   M(mm)   V(mm)     RESULT(m)     Ri"
H_POINT = sp(13) + (b"NO.                 Name           X(m)           Y(m)  MX(mm)  MY(mm)  MP(mm)   E(mm)   F(mm)"
                    b"      T(dms)")
H_WEAKPOINT = sp(17) + b"Name           X(m)           Y(m)  MX(mm)  MY(mm)  MP(mm)   E(mm)   F(mm)      T(dms)"
REL_COLS = (b"FROM                   TO      A(dms) MA(sec)        S(m)  MS(mm)       S/MS   M(mm)   E(mm)   F(mm)"
            b"      T(dms)")
H_REL = sp(3) + b"NO.                 " + REL_COLS
H_WEAKREL = sp(19) + REL_COLS
H_MAPWEAKREL = sp(17) + REL_COLS
H_COMMON = sp(5) + b"NO.           PointName               Known Coordinates (X,Y)                FreeNet Coordinates(X,Y)"
H_CONTROL = sp(3) + (b"NO.           PointName            Known Coordinates (X, Y) |       Transformed Coordinates(X, Y) |"
                     b" Comparation DX,DY(mm) ")
H_ITER = sp(38) + g("迭代次数           单位权方差比D(T):D(S)")
H_VAR = sp(20) + b"TYPE                       [PVV]            Ri             D"

REPORT_TITLES = {0: (43, "常规平面网约束平差成果"), 1: (41, "赫尔墨特平面网约束平差成果"),
                 2: (39, "常规平面网秩亏平差成果"), 3: (41, "赫尔墨特平面网秩亏平差成果"),
                 4: (40, "常规平面网拟稳平差成果"), 5: (41, "赫尔墨特平面网拟稳平差成果")}
LIMIT_TITLES = {0: (43, "常规平面网约束平差超限信息统计"), 1: (41, "赫尔墨特平面网约束平差超限信息统计"),
                2: (39, "常规平面网秩亏平差超限信息统计"), 3: (41, "赫尔墨特平面网秩亏平差超限信息统计"),
                4: (40, "常规平面网拟稳平差超限信息统"), 5: (41, "赫尔墨特平面网拟稳平差超限信息统计")}


def report_title(t):
    return cap(*REPORT_TITLES.get(t, (48, "平差计算结果")))


def limit_title(t):
    return cap(*LIMIT_TITLES.get(t, (48, "平差计算限信息统计")))


# ------------------------------------------------------------------------------------------------------
# Bundles
# ------------------------------------------------------------------------------------------------------

def read_bundles(path):
    bundles, limits, cur = {}, {}, None
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        f = line.split()
        key = f[0]
        if key == "bundle":
            if len(f) == 4:
                base = bundles[f[3]]
                cur = {k: (list(v) if isinstance(v, list) else v) for k, v in base.items()}
            else:
                cur = {"type": 0, "approx": [], "known": [], "dir": [], "sid": [], "point": [], "rel": [],
                       "nbr": [], "param": None, "iter": 0, "ddir": 0.0, "ddis": 0.0, "ts": [], "wcita": []}
            bundles[f[1]] = cur
        elif key == "type":
            cur["type"] = int(f[1])
        elif key in ("approx", "known"):
            cur[key].append((g(f[1]), float(f[2]), float(f[3])))
        elif key in ("dir", "sid"):
            cur[key].append((g(f[1]), g(f[2])) + tuple(float(x) for x in f[3:8]))
        elif key == "point":
            cur[key].append((g(f[1]),) + tuple(float(x) for x in f[2:11]))
        elif key in ("rel", "nbr"):
            v = [float(x) for x in f[3:12]]
            v[5] = int(f[8])
            cur[key].append((g(f[1]), g(f[2])) + tuple(v))
        elif key == "param":
            names = ["PrioUW", "PostUW", "R", "Ri", "Pvv1", "Pvv2", "KnPNum", "UknPNum", "DirNum", "SidNum",
                     "AziNum", "BslNum", "StaNum", "MSErr", "FixedErr", "ScaledErr"]
            ints = {"R", "KnPNum", "UknPNum", "DirNum", "SidNum", "AziNum", "BslNum", "StaNum"}
            cur["param"] = {n: (int(x) if n in ints else float(x)) for n, x in zip(names, f[1:])}
        elif key == "helmert":
            cur["iter"], cur["ddir"], cur["ddis"] = int(f[1]), float(f[2]), float(f[3])
        elif key == "ts":
            cur["ts"] = [float(x) for x in f[1:]]
        elif key == "wcita":
            cur["wcita"] = [float(x) for x in f[1:]]
        elif key == "limit":
            limits[f[1]] = [float(x) for x in f[2:10]]
        else:
            raise ValueError(line)
    return bundles, limits


# dir/sid tuple: SP, EP, value, V, Rlt, M, Ri; point: name, X, Y, Mx, My, Mp, E, F, T;
# rel: SP, EP, A, MA, S, MS, M, SDivMS, E, F, T
SP_, EP_, VAL, V_, RLT, M_, RI = range(7)


def is_free(b):
    return b["type"] >= 2


def known_count(b):
    return 0 if is_free(b) else len(b["known"])


def first_index(b, name):
    for i, p in enumerate(b["point"]):
        if p[0] == name:
            return i
    return -1


def tied(b, o):
    kn = b["param"]["KnPNum"]
    return first_index(b, o[SP_]) < kn or first_index(b, o[EP_]) < kn


# ------------------------------------------------------------------------------------------------------
# Rows
# ------------------------------------------------------------------------------------------------------

def dir_body(d):
    return (right(d[SP_], 21) + right(d[EP_], 21) + right(b"L", 6) + fixed(d[VAL], 6, 14) + fixed(d[M_], 2, 8)
            + fixed(d[V_], 2, 8) + fixed(d[RLT], 6, 14) + fixed(d[RI], 2, 7))


def sid_body(s, dec=5):
    return (right(s[SP_], 21) + right(s[EP_], 21) + right(b"S", 6) + fixed(s[VAL], dec, 14) + fixed(s[M_], 2, 8)
            + fixed(s[V_], 2, 8) + fixed(s[RLT], dec, 14) + fixed(s[RI], 2, 7))


def point_body(name, x, y, p=None):
    row = right(name, 21) + fixed(x, 5, 15) + fixed(y, 5, 15)
    if p is not None:
        row += b"".join(fixed(v, 2, 8) for v in p[3:8]) + fixed(p[8], 6, 12)
    return row


def rel_body(r, from_width=21):
    return (right(r[0], from_width) + right(r[1], 21) + fixed(r[2], 6, 12) + fixed(r[3], 2, 8) + fixed(r[4], 5, 12)
            + fixed(r[5], 2, 8) + integer(r[7], 11) + fixed(r[6], 2, 8) + fixed(r[8], 2, 8) + fixed(r[9], 2, 8)
            + fixed(r[10], 6, 12))


# ------------------------------------------------------------------------------------------------------
# Adjustment report
# ------------------------------------------------------------------------------------------------------

def observations(b, out, key, c, header, row):
    lst = b[key]
    out += [c["title"], D, header, D]
    out += [integer(i + 1, 16) + row(o) for i, o in enumerate(lst)]
    total = 0.0
    for o in lst:
        total += o[RI]
    out.append(D)
    if lst:
        lo = hi = big = 0
        for i, o in enumerate(lst):
            if o[RI] < lst[lo][RI]:
                lo = i
            if o[RI] > lst[hi][RI]:
                hi = i
            if abs(o[V_]) > abs(lst[big][V_]):
                big = i
        for label, i in ((c["min"], lo), (c["max"], hi)):
            o = lst[i]
            out.append(label + fixed(o[RI], 2) + b"(" + right(o[SP_], 14) + b"--->" + right(o[EP_], 14) + b")")
        out.append(c["mean"] + fixed(total / len(lst), 2))
    out.append(c["sum"] + fixed(total, 2))
    out += [D, c["maxv"], D, header, D]
    if lst:
        out.append(integer(big + 1, 16) + row(lst[big]))
    if not is_free(b):
        kn = nw = None
        kv = nv = 0.0
        for i, o in enumerate(lst):
            if tied(b, o):
                if abs(o[V_]) > kv:
                    kv, kn = abs(o[V_]), i
            elif abs(o[V_]) > nv:
                nv, nw = abs(o[V_]), i
        if kn is not None:
            out += [D, c["known"], D, header, D, integer(kn + 1, 16) + row(lst[kn])]
            out += [D, c["new"], D, header, D]
            if nw is not None:
                out.append(integer(nw + 1, 16) + row(lst[nw]))
    return total


DIR_CAPTIONS = {"title": cap(53, "方向平差结果"), "min": cap(23, "方向最小多余观测分量："),
                "max": cap(23, "方向最大多余观测分量："), "mean": cap(23, "方向平均多余观测分量："),
                "sum": cap(25, "方向多余观测数总和："), "maxv": cap(23, "方向改正数最大值方向 "),
                "known": cap(23, "与已知点联测方向改正数最大值方向 "), "new": cap(23, "与未知点联测方向改正数最大值方向 ")}
SID_CAPTIONS = {"title": cap(46, "距离平差结果"), "min": cap(19, "边长最小多余观测分量："),
                "max": cap(19, "边长最大多余观测分量："), "mean": cap(19, "边长平均多余观测分量："),
                "sum": cap(21, "边长多余观测数总和："), "maxv": cap(23, "边长改正数最大值的边 "),
                "known": cap(23, "与已知点联测边长改正数最大值方向 "), "new": cap(23, "与未知点联测边长改正数最大值方向 ")}


def rel_means(lst):
    if not lst:
        return []
    ma = ms = m = 0.0
    for r in lst:
        ma += r[3]
        ms += r[5]
        m += r[6]
    n = len(lst)
    return [cap(24, "MA均值：") + fixed(ma / n, 2, 7) + sp(5) + g("MS均值：  ") + fixed(ms / n, 2, 7) + sp(5)
            + g("M均值：  ") + fixed(m / n, 2, 7)]


def smallest(lst, idx):
    best = None
    for i, r in enumerate(lst):
        if best is None or r[idx] < lst[best][idx]:
            best = i
    return best


def rad2dms(x):
    # packed ddd.mmss, seconds not rounded
    s = x * 206264.80624709636
    sign = -1.0 if s < 0 else 1.0
    s = abs(s)
    d = math.trunc(s / 3600.0 + 1e-7)
    s = s - 3600.0 * d
    if s < 0:
        d -= 1
        s += 3600.0
    m = math.trunc(s / 60.0 + 0.0001)
    s = s - 60.0 * m
    if s < 0:
        m -= 1
        s += 60.0
    return sign * (d + m / 100.0 + s / 10000.0)


class Fit:
    """Similarity (four parameters) or rigid (three) fit from free-net (old) to known (new) points."""

    def __init__(self, old, new, four):
        n = len(old)
        self.four = four
        if four:
            x0 = sum(p[1] for p in old) / n
            y0 = sum(p[2] for p in old) / n
            X0 = sum(p[1] for p in new) / n
            Y0 = sum(p[2] for p in new) / n
        else:
            x0 = y0 = X0 = Y0 = 0.0
        # B rows (1, 0, dx, dy | dX) and (0, 1, dy, -dx | dY); the free bundle makes BᵀB diagonal.
        rows = []
        for o, w in zip(old, new):
            dx, dy = o[1] - x0, o[2] - y0
            rows.append(([1.0, 0.0, dx, dy], w[1] - X0))
            rows.append(([0.0, 1.0, dy, -dx], w[2] - Y0))
        N = [[sum(r[0][i] * r[0][j] for r in rows) for j in range(4)] for i in range(4)]
        U = [sum(r[0][i] * r[1] for r in rows) for i in range(4)]
        for i in range(4):
            assert math.frexp(N[i][i])[0] == 0.5, "fixture must give powers of two on the diagonal"
            for j in range(4):
                assert i == j or N[i][j] == 0.0, "fixture must give a diagonal normal matrix"
        c, d, a, bb = (U[i] / N[i][i] for i in range(4))
        alfa = math.atan2(bb, a)
        if alfa < 0:
            alfa += 6.283185307179586
        self.alfa = alfa
        if four:
            self.scale = a / math.cos(alfa) - 1.0
            self.dx = c - a * x0 - bb * y0 + X0
            self.dy = d - a * y0 + bb * x0 + Y0
        else:
            self.scale = 0.0
            self.dx, self.dy = c, d
            # The rigid iteration starts here; with the free bundle its first correction is exactly 0.
            sx = sum(o[2] * (w[1] - (o[1] + self.dx)) - o[1] * (w[2] - (o[2] + self.dy)) for o, w in zip(old, new))
            assert alfa == 0.0 and sx == 0.0 and sum(w[1] - (o[1] + self.dx) for o, w in zip(old, new)) == 0.0
        self.new = new
        self.vx, self.vy = [], []
        pvv = 0.0
        for o, w in zip(old, new):
            X, Y = self.plain(o[1], o[2])
            self.vx.append(w[1] - X)
            self.vy.append(w[2] - Y)
            pvv += self.vx[-1] ** 2 + self.vy[-1] ** 2
        dof = 2 * n - (4 if four else 3)
        self.sigma = math.sqrt(pvv / dof) if n > 2 else 0.0

    def plain(self, x, y):
        k = 1.0 + self.scale if self.four else 1.0
        ca, sa = math.cos(self.alfa), math.sin(self.alfa)
        return (sa * y + ca * x) * k + self.dx, (ca * y - sa * x) * k + self.dy

    def correction(self, X, Y):
        sw = swx = swy = 0.0
        for w, vx, vy in zip(self.new, self.vx, self.vy):
            d = math.sqrt((X - w[1]) ** 2 + (Y - w[2]) ** 2)
            if d < 1e-7:
                return 0.0, 0.0
            wt = 1.0 / d ** 1.5
            sw += wt
            swx += wt * vx
            swy += wt * vy
        return (swx / sw, swy / sw) if sw != 0 else (0.0, 0.0)


def transformations(b):
    if not is_free(b):
        return []
    old, new = [], []
    for k in b["known"]:
        i = first_index(b, k[0])
        if i >= 0:
            p = b["point"][i]
            old.append((p[0], p[1], p[2]))
            new.append(k)
    if len(old) < 2:
        return []
    out = []
    for four, title, rtitle in ((False, "三参数坐标转换", "三参数坐标转换后坐标及其精度"),
                                (True, "四参数坐标转换", "四参数坐标转换后坐标及其精度")):
        out += [A, cap(41, title), D, cap(41, "公共点坐标"), D, H_COMMON, D]
        for i, (o, k) in enumerate(zip(old, new), 1):
            out.append(integer(i, 8) + right(o[0], 20) + fixed(k[1], 5, 19) + fixed(k[2], 5, 19) + right(b"|", 3)
                       + fixed(o[1], 5, 19) + fixed(o[2], 5, 18))
        t = Fit(old, new, four)
        out += [D, D, cap(41, "转换参数"), D,
                cap(21, "平移参数X0(m)：") + fixed(t.dx, 5, 20), cap(21, "平移参数Y0(m)：") + fixed(t.dy, 5, 20)]
        if four:
            out.append(cap(24, "尺度K(ppm)：") + fixed(t.scale * 1000000.0, 11, 20))
        out += [cap(22, "旋转角A(dms)：") + fixed(rad2dms(t.alfa), 11, 20),
                cap(22, "中误差M0(mm)：") + fixed(t.sigma * 1000.0, 3, 20), D, D]
        out += [cap(41, "控制点变换后坐标  "), D, H_CONTROL, D]
        for i, (o, k) in enumerate(zip(old, new), 1):
            X, Y = t.plain(o[1], o[2])
            cx, cy = t.correction(X, Y)
            out.append(integer(i, 6) + right(k[0], 20) + fixed(k[1], 5, 18) + fixed(k[2], 5, 18) + b" |"
                       + fixed(X, 5, 18) + fixed(Y, 5, 18) + b" |" + fixed(cx * 1000.0, 2, 11)
                       + fixed(cy * 1000.0, 2, 11))
        out += [D, D, cap(41, rtitle), D, H_POINT, D]
        for i, p in enumerate(b["point"], 1):
            X, Y = t.plain(p[1], p[2])
            out.append(integer(i, 16) + point_body(p[0], X, Y, p))
        out += [D, D]
    return out


def adjustment_report(b):
    out = [b"", D, report_title(b["type"]), D]
    # approximate coordinates
    out += [cap(50, "近似坐标"), D, H_APPROX, D136]
    out += [integer(i, 26) + right(p[0], 21) + fixed(p[1], 5, 23) + fixed(p[2], 5, 23)
            for i, p in enumerate(b["approx"], 1)]
    out += [D, D]
    ri_dir = observations(b, out, "dir", DIR_CAPTIONS, H_DIR, dir_body)
    out += [D, D]
    ri_sid = observations(b, out, "sid", SID_CAPTIONS, H_SID, sid_body)
    # adjusted coordinates
    k = known_count(b)
    pts = b["point"]
    out += [D, D, cap(34, "平差坐标及其精度"), D, H_POINT, D]
    for i, p in enumerate(pts):
        out.append(integer(i + 1, 16) + point_body(p[0], p[1], p[2], p if i >= k else None))
    out.append(D)
    if len(pts) > k:
        n = len(pts) - k
        smx = smy = smp = 0.0
        weak = 0
        for i in range(k, len(pts)):
            smx += pts[i][3]
            smy += pts[i][4]
            smp += pts[i][5]
            if pts[i][5] > pts[weak][5]:
                weak = i
        out.append(cap(25, "Mx均值：  ") + fixed(smx / n, 2) + sp(5) + g("My均值：  ") + fixed(smy / n, 2) + sp(5)
                   + g("Mp均值：  ") + fixed(smp / n, 2))
    out += [D, cap(36, "最弱点及其精度"), D, H_WEAKPOINT, D]
    if len(pts) > k:
        p = pts[weak]
        out.append(point_body(p[0], p[1], p[2], p))
    out += [D, b""]
    # relative accuracy
    rel = b["rel"]
    out += [cap(40, "网点间边长、方位角及其相对精度"), D, H_REL, D]
    out += [integer(i, 6) + rel_body(r) for i, r in enumerate(rel, 1)]
    out += [D] + rel_means(rel) + [D, b"", cap(43, "最弱边及其精度"), D, H_WEAKREL, D]
    w = smallest(rel, 7)
    if w is not None:
        out.append(rel_body(rel[w], 23))
    out += [D, b""]
    nbr = b["nbr"]
    if nbr:
        out += [cap(35, "相邻控制点网点间边长、方位角及其相对精度"), D, H_REL, D]
        out += [integer(i, 6) + rel_body(r) for i, r in enumerate(nbr, 1)]
        out += [D] + rel_means(nbr) + [D, b"", cap(43, "最弱边及其精度"), D, H_WEAKREL, D]
        out += [rel_body(nbr[smallest(nbr, 6)], 23), D]
    # unit weight
    a = b["param"]
    out += [b"", cap(39, "单位权中误差和改正数带权平方和"), D,
            cap(39, "先验单位权中误差(sec)：") + fixed(a["PrioUW"], 2),
            cap(39, "后验单位权中误差(sec)：") + fixed(a["PostUW"], 2),
            cap(41, "验前方向中误差(sec)：") + fixed(a["MSErr"], 2),
            cap(40, "验前加常数中误差(mm)：") + fixed(a["FixedErr"], 2),
            cap(37, "验前乘常数中误差(mm/km)：") + fixed(a["ScaledErr"], 2),
            cap(46, "多余观测值总数：") + integer(a["R"]),
            cap(44, "平均多余观测值数：") + fixed(a["Ri"], 2),
            cap(41, "PVV1 = ") + fixed(a["Pvv1"], 2) + sp(6) + b"PVV2 = " + fixed(a["Pvv2"], 2),
            D, D, b""]
    # network summary
    out += [cap(46, "控制网总体信息"), b"",
            cap(17, "已知点数：") + integer(a["KnPNum"], 4) + cap(36, "未知点数：") + integer(a["UknPNum"], 5),
            cap(17, "已知方位角数：") + integer(a["AziNum"], 4) + cap(32, "固定边数：") + integer(a["BslNum"], 5),
            cap(17, "测站数：") + integer(a["StaNum"], 4) + cap(10, "方向观测值数：") + integer(a["DirNum"], 5)
            + cap(9, "边长观测值数：") + integer(a["SidNum"], 5),
            D, D]
    # variance components
    if b["iter"] > 0:
        out += [cap(45, "方差分量估计结果"), D, H_ITER, D]
        out += [integer(i, 46) + right(b"1 : ", 18) + fixed(b["ts"][i - 1], 3) for i in range(1, b["iter"] + 1)]
        out += [D, H_VAR, D,
                right(b"T", 24) + fixed(b["wcita"][0], 3, 28) + fixed(ri_dir, 3, 14) + fixed(b["ddir"], 3, 14),
                right(b"S", 24) + fixed(b["wcita"][1], 3, 28) + fixed(ri_sid, 3, 14) + fixed(b["ddis"], 3, 14),
                D, D]
    out += transformations(b)
    return out


# ------------------------------------------------------------------------------------------------------
# Map export file and over-limit report
# ------------------------------------------------------------------------------------------------------

def map_file(b):
    k = known_count(b)
    out = [integer(k) + sp(6) + integer(len(b["point"]))]
    out += [point_body(p[0], p[1], p[2], p if i >= k else None) for i, p in enumerate(b["point"])]
    out += [dir_body(d) for d in b["dir"]]
    out += [sid_body(s) for s in b["sid"]]
    out.append(right(b"end1     end1", 21))
    out += [rel_body(r) for r in b["rel"]]
    out += [D, b"", cap(43, "最弱边及其精度"), D, H_MAPWEAKREL, D]
    w = smallest(b["rel"], 7)
    if w is not None:
        out.append(rel_body(b["rel"][w]))
    return out


def over(v, limit):
    return abs(v) > abs(limit)


def limit_caption(n, text, limit, dec, unit):
    return cap(n, text) + fixed(limit, dec) + unit


def limit_report(b, lim):
    fdis, fdir, kdis, kdir, udis, udir, perr, rerr = lim
    out = [b"", D, limit_title(b["type"]), D]

    def listing(caption, header, lst, limit, keep, row):
        out.extend([caption, D, header, D])
        n = 0
        for o in lst:
            if keep(o) and over(o[V_], limit):
                n += 1
                out.append(integer(n, 16) + row(o))

    if is_free(b):
        listing(limit_caption(38, "方向平差改正数超限信息统计 限差为(", fdir, 2, b")s"), H_DIR, b["dir"], fdir,
                lambda o: True, dir_body)
        out.append(D)
        listing(limit_caption(23, "距离平差改正数超限信息统计 限差为(", fdis, 2, b")mm"), H_SID, b["sid"], fdis,
                lambda o: True, lambda s: sid_body(s, 6))
        out += [D, D]
        return out
    t = lambda o: tied(b, o)
    u = lambda o: not tied(b, o)
    listing(limit_caption(36, "与已知点联测方向平差改正数超限信息统计 限差为(", kdir, 2, b")s"), H_DIR, b["dir"], kdir, t,
            dir_body)
    out.append(D)
    listing(limit_caption(38, "与未知点联测方向平差改正数超限信息统计 限差为(", udir, 2, b")s"), H_DIR, b["dir"], udir, u,
            dir_body)
    out.append(D)
    listing(limit_caption(23, "与已知点联测距离平差改正数超限信息统计 限差为(", kdis, 2, b")mm"), H_SID, b["sid"], kdis, t,
            sid_body)
    out.append(D)
    listing(limit_caption(23, "与未知点联测距离平差改正数超限信息统计 限差为(", udis, 2, b")mm"), H_SID, b["sid"], udis, u,
            sid_body)
    out += [D, limit_caption(33, "点位误差超限统计 限差为(", perr, 6, b")mm"), D, H_POINT, D]
    k = known_count(b)
    for i, p in enumerate(b["point"]):
        if i >= k and p[5] > perr:
            out.append(integer(i + 1, 16) + point_body(p[0], p[1], p[2], p))
    out += [D, limit_caption(35, "相邻控制点网点间相对精度超限统计 限差为(", rerr, 2, b")mm"), D, H_REL, D]
    n = 0
    for r in b["nbr"]:
        if r[6] > rerr:
            n += 1
            out.append(integer(n, 6) + rel_body(r))
    out += [D, D]
    return out


def write(name, lines):
    with open(name, "wb") as f:
        f.write(b"".join(line + CRLF for line in lines))


def main():
    bundles, limits = read_bundles("report_bundles.txt")
    for name in ("constrained", "constrained_helmert", "known_only", "free", "free_helmert", "empty"):
        write(f"report_{name}.txt", adjustment_report(bundles[name]))
    for name in ("constrained", "known_only", "free", "empty"):
        write(f"map_{name}.txt", map_file(bundles[name]))
    for name in ("constrained", "constrained_helmert", "known_only", "free", "free_helmert", "empty"):
        for lim in ("exceeded", "within"):
            write(f"limit_{name}_{lim}.txt", limit_report(bundles[name], limits[lim]))


if __name__ == "__main__":
    main()
