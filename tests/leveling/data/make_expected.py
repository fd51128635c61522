#!/usr/bin/env python3
"""Writes the expected leveling report files of this folder from the report layout, field by field.

Every line ends in CR LF, text is GBK, widths are counted in bytes, numbers are fixed-point. The figures
are the exact values of the small networks the tests adjust (not output of the library). Run it from
this folder; check the files by eye after any change.
"""
import math

CRLF = b"\r\n"


def g(text):
    return text.encode("gbk")


def right(b, width):
    return b" " * max(0, width - len(b)) + b


def fixed(v, d, width=0):
    return right(f"{v:.{d}f}".encode("ascii"), width)


def integer(v, width=0):
    return right(str(v).encode("ascii"), width)


D1 = b"  " + b"-" * 99
D2 = b"-" * 120
D3 = b"-" * 112


# ------------------------------------------------------------------------------------------------------
# Adjustment report
# ------------------------------------------------------------------------------------------------------

HEIGHT_HEADER = b" " * 24 + g("序号") + b" " * 17 + g("点名") + b" " * 12 + g("高程(m)")
ADJ_HEADER = b" " * 19 + g("序号") + b" " * 17 + g("点名") + b" " * 11 + g("高程(m)") + b" " * 10 + g("中误差(mm)")
OBS_HEADER = (b" " * 5 + g("序号") + b" " * 13 + g("测段起点") + b" " * 13 + g("测段终点") + b" " * 5
              + g("高差观测值(m)") + b" " * 4 + g("测段距离(km)") + b" " * 9 + g("权"))
COR_HEADER = (b" " * 5 + g("序号") + b" " * 13 + g("测段起点") + b" " * 13 + g("测段终点") + b" " * 3
              + g("高差平差值(m)") + b" " * 4 + g("改正数(mm)") + b" " * 2 + g("相对中误差(mm)"))


def title(n_spaces, text):
    return [D1, D1, b" " * n_spaces + g(text), D1]


def label(text):
    # label padded to 52 bytes: leading spaces, text, four trailing spaces
    body = g(text) + b"    "
    assert len(body) <= 52
    return b" " * (52 - len(body)) + body


def adjustment_report(r):
    out = [b""]
    out += [D1, b" " * 42 + g("近似高程"), D1, HEIGHT_HEADER, D1]
    for i, (name, h) in enumerate(r["approx"], 1):
        out.append(integer(i, 28) + right(g(name), 21) + fixed(h, 4, 19))
    out += title(43, "已知高程点") + [HEIGHT_HEADER, D1]
    for i, (name, h) in enumerate(r["known"], 1):
        out.append(integer(i, 28) + right(g(name), 21) + fixed(h, 5, 19))
    fixed_count = len(r["known"]) if r["type"] < 1 else 0

    def point_row(i, p, with_error):
        row = integer(i, 21) + right(g(p[0]), 21) + fixed(p[1], 5, 18)
        return row + (fixed(p[2], 3, 20) if with_error else b"")

    out += title(41, "高程平差计算结果") + [ADJ_HEADER, D1]
    for i, p in enumerate(r["points"], 1):
        out.append(point_row(i, p, i > fixed_count))
    best = None
    for i, p in enumerate(r["points"], 1):
        if i > fixed_count and abs(p[2]) > 0 and (best is None or abs(p[2]) > abs(r["points"][best - 1][2])):
            best = i
    if best is not None:
        out += title(39, "高程平差最大单位误差点结果") + [ADJ_HEADER, D1, point_row(best, r["points"][best - 1], True)]
    out += title(48, "高差观测值统计数据") + [OBS_HEADER, D1]
    for i, o in enumerate(r["obs"], 1):
        sp, ep, l, v, rlt, m, dist, p = o
        out.append(integer(i, 9) + right(g(sp), 21) + right(g(ep), 21) + fixed(l, 5, 18) + fixed(dist, 5, 16)
                   + fixed(p, 3, 11))

    def cor_row(i, o):
        sp, ep, l, v, rlt, m, dist, p = o
        return integer(i, 9) + right(g(sp), 21) + right(g(ep), 21) + fixed(rlt, 5, 16) + fixed(v, 3, 14) + fixed(m, 3, 16)

    out += title(45, "高差观测值改正数") + [COR_HEADER, D1]
    for i, o in enumerate(r["obs"], 1):
        out.append(cor_row(i, o))
    if r["obs"]:
        best = 1
        for i, o in enumerate(r["obs"], 1):
            if abs(o[3]) > abs(r["obs"][best - 1][3]):
                best = i
        out += title(42, "高差观测值改正数最大值") + [COR_HEADER, D1, cor_row(best, r["obs"][best - 1])]
    out += title(37, "单位权中误差与[PVV]")
    a = r["acy"]
    if a is not None:
        redundancy = a["LuNumber"] - len(r["points"]) + a["KnPNum"] + (1 if r["type"] >= 1 else 0)
        out.append(label("[PVV]=") + fixed(a["PVV"], 3))
        out.append(label("多余观测数=") + integer(redundancy))
        out.append(label("单位权中误差=") + fixed(a["Sigma"], 3))
        out.append(label("线路总长度[S]=") + fixed(a["SumDist"], 3) + b"(km)")
        out.append(label("网中总点数=") + integer(a["UknPNum"] + a["KnPNum"]))
        out.append(label("高差观测数=") + integer(a["LuNumber"]))
        out.append(label("平均多余观测=") + fixed(a["Ri"], 3))
    out += [D1, D1]
    return CRLF.join(out) + CRLF


# The worked network: A fixed at 100 m; A->B 1.000 m (1 km), B->C 2.000 m (1 km), A->C 3.006 m (2 km).
# sigma0 = 3 mm, Qxx = [[0.75, 0.5], [0.5, 1]].
MH_B = math.sqrt(0.75) * 3.0
WORKED = {
    "approx": [("A", 100.0), ("B", 101.0), ("C", 103.0)],
    "known": [("A", 100.0)],
    "points": [("A", 100.0, 0.0), ("B", 101.0015, MH_B), ("C", 103.003, 3.0)],
    #        SP   EP   L      V     Rlt     M     Dist P
    "obs": [("A", "B", 1.0, 1.5, 1.0015, MH_B, 1.0, 1.0),
            ("B", "C", 2.0, 1.5, 2.0015, MH_B, 1.0, 1.0),
            ("A", "C", 3.006, -3.0, 3.003, 3.0, 2.0, 0.5)],
    "acy": {"PVV": 9.0, "Sigma": 3.0, "SumDist": 4.0, "KnPNum": 1, "UknPNum": 2, "LuNumber": 3, "Ri": 1 / 3},
    "type": 0,
}

EMPTY = {"approx": [], "known": [], "points": [], "obs": [], "acy": None, "type": 0}


# ------------------------------------------------------------------------------------------------------
# Closure report
# ------------------------------------------------------------------------------------------------------

PAIR_HEADER = (b" " * 3 + g("序号") + b" " * 16 + g("起点") + b"\t" + b" " * 15 + g("终点") + b" " * 4
               + g("水准路线长度(km)") + b" " * 3 + g("附合差(mm)") + b" " * 3 + g("限差(mm)"))


def lim(length, limit):
    return math.sqrt(length) * limit


def names_lines(points):
    line = b""
    lines = []
    for i, name in enumerate(points, 1):
        line += right(g(name), 18) + b" "
        if i % 6 == 0 and i < len(points):
            lines.append(line)
            line = b""
    lines.append(line)
    return lines


def closure_block(number_caption, i, c, limit, length_caption, over_caption):
    points, length, err = c
    out = [g(number_caption) + integer(i), g("线路点号：")]
    out += names_lines(points)
    out.append(g("高差闭合差：") + fixed(err, 2) + b"(mm)")
    out.append(g("闭合差限差：") + fixed(lim(length, limit), 2) + b"(mm)")
    out.append(g(length_caption) + fixed(length, 5) + b"(km)")
    if abs(err) > lim(length, limit):
        out.append(g(over_caption))
    out.append(D2)
    return out


def closure_report(lines, loops, limit, pairs):
    out = [b"", D2, b"-" * 48 + g("高程网闭合差计算结果") + b"-" * 54, D2]
    for i, c in enumerate(lines, 1):
        out += closure_block("符合线路号：", i, c, limit, "附合路线长度：", "！！！！！！！！！附合路线超限")
    if loops:
        total = 0.0
        for i, c in enumerate(loops, 1):
            out += closure_block("闭合环号：", i, c, limit, "闭合环长度：", "！！！！！！！！！闭合环超限超限")
            total += c[2] * c[2] / c[1]
        out.append(g("每公里水准测量的全中误差：") + fixed(math.sqrt(total / len(loops)), 2) + b"(mm / km)")
        out.append(g("用于统计全中误差的闭合环个数：") + integer(len(loops)))
        out.append(D2)
        if pairs:
            out += [D2, b"-" * 52 + g("往返测高差较差统计结果") + b"-" * 46, D2, PAIR_HEADER]
            total = 0.0
            for q, (sp, ep, dist, dv) in enumerate(pairs, 1):
                out.append(integer(q, 7) + right(g(sp), 20) + right(g(ep), 20) + fixed(dist, 5, 20) + fixed(dv, 2, 13)
                           + fixed(lim(dist, limit), 2, 13))
                total += dv * dv / dist
            out.append(D3)
            out.append(g("每公里水准测量的偶然中误差：") + fixed(math.sqrt(total / (4 * len(pairs))), 2) + b"(mm / km)")
            out.append(g("用于统计偶然中误差的往返高差值个数：") + integer(len(pairs)))
            out.append(D3)
    if lines:
        out += [D2, b"-" * 52 + g("符合线路统计信息") + b"-" * 46, D2, PAIR_HEADER + b"  " + g("是否超限")]
        for q, (points, length, err) in enumerate(lines, 1):
            l = lim(length, limit)
            flag = g("！！！是") if abs(l) < abs(err) else g("否")
            out.append(integer(q, 7) + right(g(points[0]), 20) + right(g(points[-1]), 20) + fixed(length, 5, 20)
                       + fixed(err, 2, 13) + fixed(l, 2, 13) + right(flag, 10))
        out.append(D3)
    return CRLF.join(out) + CRLF


LIMIT = 2.0
LINES = [
    (["D", "C", "B", "A"], 3.0, 10.0),                       # over: limit 3.46 mm
    (["水准点2", "P2", "P1", "水准点1"], 9.0, -1.5),          # within: limit 6.00 mm
]
LOOPS = [
    (["A", "C", "B", "A"], 4.0, 6.0),                        # over: limit 4.00 mm
    ([f"P{k:02d}" for k in range(1, 13)] + ["P01"], 16.0, -3.25),   # 13 names on three lines
    (["Q1", "Q2", "Q3", "Q4", "Q5", "Q1"], 2.25, 3.0),       # exactly at the limit 3.00 mm: not over
]
PAIRS = [("A", "B", 1.0, -3.0), ("C", "水准点1", 4.0, 4.0)]


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("adjust_fixed.txt", adjustment_report(WORKED))
    write("adjust_free.txt", adjustment_report(dict(WORKED, type=1)))
    write("adjust_empty.txt", adjustment_report(EMPTY))
    write("close_full.txt", closure_report(LINES, LOOPS, LIMIT, PAIRS))
    write("close_no_loops.txt", closure_report(LINES, [], LIMIT, PAIRS))
