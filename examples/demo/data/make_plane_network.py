#!/usr/bin/env python3
"""Writes plane_network.txt: a plane control network of 22 points (3 known) observed from 16 stations
with directions and distances, made from the true coordinates below with small realistic noise
(directions 1.5", distances 2 mm + 2 mm/km). Run it again only to make a new network; the seed is fixed."""
import math
import random

random.seed(20261222)

# True coordinates (m) and heights (m): a small control network around a construction site.
X0, Y0 = 3378000.0, 512000.0
names = ["K01", "K02", "K03"] + ["D%02d" % i for i in range(1, 20)]
grid = [(r, c) for r in range(5) for c in range(5)]
random.shuffle(grid)
truth = {}
# Known points on the outline, the others on a jittered 5 x 5 grid of 550 m.
truth["K01"] = (X0 + 40.0, Y0 - 60.0, 52.318)
truth["K02"] = (X0 + 2230.0, Y0 + 380.0, 61.904)
truth["K03"] = (X0 + 900.0, Y0 + 2290.0, 48.731)
cells = [g for g in grid if g not in [(0, 0), (4, 1), (2, 4), (4, 4), (0, 4), (3, 3)]]
for name, (r, c) in zip(names[3:], cells):
    truth[name] = (X0 + 550.0 * r + random.uniform(-120, 120), Y0 + 550.0 * c + random.uniform(-120, 120),
                   45.0 + random.uniform(0, 20))

def dist(a, b):
    return math.hypot(truth[b][0] - truth[a][0], truth[b][1] - truth[a][1])

def azimuth(a, b):
    az = math.atan2(truth[b][1] - truth[a][1], truth[b][0] - truth[a][0])
    return az + 2 * math.pi if az < 0 else az

def dms(rad):
    sec = round(math.degrees(rad) * 3600.0, 2)
    sec %= 1296000.0
    d = int(sec // 3600)
    m = int((sec - d * 3600) // 60)
    s = sec - d * 3600 - m * 60
    return "%d.%02d%s" % (d, m, ("%05.2f" % s).replace(".", ""))  # ddd.mmss, seconds to 0.01"

stations = ["K01", "D01", "D02", "D03", "D04", "K02", "D05", "D06", "D07", "D08", "K03", "D09", "D10",
            "D12", "D14", "D16", "D18"]
out = []
out.append("# Quenor demo plane network (made by make_plane_network.py from the TRUE coordinates below).")
out.append("# Units: metres; readings packed ddd.mmss (seconds to 0.01\"); errors in arc seconds, mm, mm/km.")
out.append("# APRIORI MSError FixedError ScaledError")
out.append("APRIORI 1.5 2.0 2.0")
out.append("# KNOWN name X Y")
for k in ["K01", "K02", "K03"]:
    out.append("KNOWN %s %.3f %.3f" % (k, truth[k][0], truth[k][1]))
out.append("# TRUE name X Y H  (the coordinates the observations were generated from)")
for n in names:
    out.append("TRUE %s %.4f %.4f %.3f" % (n, truth[n][0], truth[n][1], truth[n][2]))
out.append("# STATION name, then its observations until the next STATION:")
out.append("#   DIR target reading MSErr PcsNum")
out.append("#   DIST target distance DeltaH FixedErr ScaledErr PcsNum Reciprocal(0/1)")
observed = set()
for st in stations:
    others = sorted((n for n in names if n != st), key=lambda n: dist(st, n))
    targets = [n for n in others if dist(st, n) < 1300.0][:7]
    if len(targets) < 4:
        targets = others[:4]
    targets.sort(key=lambda n: azimuth(st, n))
    # Circle zero a little before the first target, as set up in the field.
    start = random.randrange(len(targets))
    targets = targets[start:] + targets[:start]
    zero = azimuth(st, targets[0]) - math.radians(random.uniform(0.0, 0.5))
    out.append("STATION %s" % st)
    for t in targets:
        r = azimuth(st, t) - zero + math.radians(random.gauss(0.0, 1.5) / 3600.0)
        r %= 2 * math.pi
        out.append("DIR %s %s 1.5 2" % (t, dms(r)))
    for t in targets:
        s = dist(st, t)
        sigma = 0.002 + 0.002 * s / 1000.0
        dh = truth[t][2] - truth[st][2]
        out.append("DIST %s %.4f %.3f 2.0 2.0 2 0" % (t, s + random.gauss(0.0, sigma), dh))
    observed.add(st)
    observed.update(targets)
missing = [n for n in names if n not in observed]
assert not missing, missing
with open("plane_network.txt", "w", newline="\n") as f:
    f.write("\n".join(out) + "\n")
print("points", len(names), "stations", len(stations))
