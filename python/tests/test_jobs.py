"""The job layer: the program's jobs from Python, with the program's figures."""

import json
import os
import subprocess
import threading
import time

import numpy as np
import pytest

import quenor as q

SAMPLES = os.environ.get("QUENOR_CLI_SAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "cli", "samples"))
CLI = os.environ.get("QUENOR_CLI_EXE")
LEVEL = os.path.join(SAMPLES, "leveling_network.txt")
PLANE = os.path.join(SAMPLES, "plane_network.txt")


def program_json(kind, path, *args):
    out = subprocess.run([CLI, kind, path, "--json", "-", *args], capture_output=True, check=True).stdout
    return json.loads(out)


@pytest.mark.skipif(not CLI, reason="the quenor program is not built")
@pytest.mark.parametrize("kind, path, kwargs, args", [
    ("level", LEVEL, {}, []),
    ("level", LEVEL, {"free": True, "weight": "stations"}, ["--free", "--weight", "stations"]),
    ("level", LEVEL, {"solver": "sparse"}, ["--solver", "sparse"]),
    ("plane", PLANE, {}, []),
    ("plane", PLANE, {"adjuster": "helmert", "rigorous": True}, ["--adjuster", "helmert", "--rigorous"]),
    ("plane", PLANE, {"adjuster": "free", "search_dist": 0.0}, ["--adjuster", "free", "--search-dist", "0"]),
])
def test_a_job_gives_the_programs_json_to_the_last_bit(kind, path, kwargs, args):
    run = q.run_leveling if kind == "level" else q.run_plane
    result = run(path, **kwargs)
    assert result.to_dict() == program_json(kind, path, *args)  # floats compared exactly
    assert result.status == "ok"


def test_result_fields_records_and_arrays():
    r = q.run_leveling(LEVEL)
    assert isinstance(r, q.LevelingResult)
    assert r.fields()[:3] == ["program", "version", "job"]
    assert r.version == q.__version__
    points = r.records("points")
    assert {p["name"] for p in points} >= {"BM1", "BM2", "P1"}
    a = r.array("points")
    assert a.dtype["h_m"] == np.float64 and a.dtype["name"] == object and a.dtype["fixed"] == np.bool_
    assert list(a["h_m"]) == [p["h_m"] for p in points]
    assert len(r.array("observations")) == len(r.observations)
    with pytest.raises(AttributeError, match="no field"):
        r.no_such_field
    with pytest.raises(KeyError):
        r.records("status")


def test_text_and_python_data_give_the_file_figures():
    with open(LEVEL, encoding="utf-8") as f:
        text = f.read()
    from_file = q.run_leveling(LEVEL).to_dict()
    from_text = q.run_leveling(text=text).to_dict()
    for d in (from_file, from_text):
        d.pop("input")
    assert from_text == from_file

    bms = {"A": 100.0, "B": 101.5}
    obs = [("A", "P", 0.4215, 1.2, 10), ("P", "B", 1.0791, 0.8, 8), ("A", "B", 1.5003, 1.9, 18)]
    by_data = q.run_leveling(benchmarks=bms, observations=obs)
    by_text = q.run_leveling(text=q.leveling_text(bms, obs))
    assert by_data.to_dict() == by_text.to_dict()
    structured = np.array(obs, dtype=[("sp", object), ("ep", object), ("dh", float), ("km", float), ("n", int)])
    assert q.run_leveling(benchmarks=list(bms.items()), observations=structured).to_dict() == by_data.to_dict()
    # Every number is written so that it reads back to the same double.
    assert "OBS A P 0.4215 1.2 10" in q.leveling_text(bms, obs)
    assert q.leveling_text({"A": 0.1 + 0.2}, []) == "BM A 0.30000000000000004\n"


def test_plane_from_python_data():
    with open(PLANE, encoding="utf-8") as f:
        lines = [ln.split() for ln in f if ln.strip() and not ln.startswith("#")]
    apriori = tuple(float(v) for v in lines[0][1:4])
    known = {ln[1]: (float(ln[2]), float(ln[3])) for ln in lines if ln[0] == "KNOWN"}
    stations, current = [], None
    for ln in lines:
        if ln[0] == "STATION":
            current = (ln[1], [], [])
            stations.append(current)
        elif ln[0] == "DIR":
            current[1].append((ln[1], float(ln[2]), float(ln[3]), int(ln[4])))
        elif ln[0] == "DIST":
            current[2].append((ln[1], *map(float, ln[2:6]), *map(int, ln[6:])))
    r = q.run_plane(text=q.plane_text(apriori, known, stations))
    ref = q.run_plane(PLANE)
    assert r.points == ref.points
    assert r.statistics == ref.statistics


@pytest.mark.parametrize("text, line, reason", [
    ("BM A 100\nOBS A B 1.0 x 10\n", 2, "length"),
    ("BM A 100\nOBS A B nan 1 10\n", 2, "height difference"),
    ("BM A 100\nFOO 1\nOBS A B 1 1 10\n", 2, "FOO"),
])
def test_a_bad_file_raises_with_the_file_and_line(tmp_path, text, line, reason):
    path = tmp_path / "bad.txt"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(q.DataFileError) as e:
        q.run_leveling(path)
    assert e.value.file == str(path) and e.value.line == line
    assert reason in e.value.reason
    assert str(e.value).startswith(f"{path}:{line}: ")
    with pytest.raises(q.DataFileError) as e:
        q.run_leveling(text=text)
    assert e.value.file == "<data>" and e.value.line == line
    assert isinstance(e.value, ValueError)


def test_a_failed_adjustment_raises_with_chinese_and_english():
    # Two parts, one without a benchmark: the fixed adjustment cannot reach D and E.
    text = "BM A 100\nOBS A B 1 1 10\nOBS B C 1 1 10\nOBS D E 1 1 10\n"
    with pytest.raises(q.AdjustmentError) as e:
        q.run_leveling(text=text)
    assert "下列点无法计算出概略高程" in e.value.message
    assert "D" in e.value.message and "E" in e.value.message
    assert "approximate heights" in e.value.explanation
    assert e.value.explanation in str(e.value)
    assert e.value.result is not None and e.value.result.status == "failed"
    assert q._quenor._explain("no such message") == ""


def test_options_are_checked_up_front(tmp_path):
    for kwargs in ({"weight": "km"}, {"limit": -1.0}, {"alpha": 0.6}, {"power": 0.3}, {"max_reject": -1},
                   {"snoop": True}):
        with pytest.raises(ValueError):
            q.run_leveling(LEVEL, **kwargs)
    with pytest.raises(TypeError):
        q.run_leveling()
    with pytest.raises(TypeError):
        q.run_leveling(LEVEL, text="BM A 1\n")
    with pytest.raises(TypeError):
        q.run_leveling(42)
    with pytest.raises(q.NullReferenceError):
        q.run_leveling(benchmarks={"A": None}, observations=[])
    with pytest.raises(q.DataFileError):
        q.run_leveling(benchmarks={"A B": 1.0}, observations=[("A B", "C", 1.0, 1.0, 1)])
    with pytest.raises(ValueError):
        q.run_plane(PLANE, max_iter=0)
    with pytest.raises(q.DataFileError, match="rigorous"):
        q.run_plane(PLANE, rigorous=True)


def test_reports_and_plot_are_written_where_asked(tmp_path):
    q.run_leveling(LEVEL, out=tmp_path / "lv")
    assert sorted(os.listdir(tmp_path / "lv")) == ["leveling_network_adjust.txt", "leveling_network_closure.txt"]
    r = q.run_plane(PLANE, out=tmp_path / "pl", svg=tmp_path / "net.svg")
    assert (tmp_path / "net.svg").read_text(encoding="utf-8").startswith("<")
    assert str(tmp_path / "net.svg") in r.files


def grid_leveling(n):
    """An n × n grid of points, lines between neighbours, the four corners benchmarks."""
    name = lambda i, j: f"P{i}_{j}"  # noqa: E731
    bms = {name(0, 0): 100.0, name(0, n - 1): 100.0, name(n - 1, 0): 100.0, name(n - 1, n - 1): 100.0}
    obs = []
    for i in range(n):
        for j in range(n):
            if i + 1 < n:
                obs.append((name(i, j), name(i + 1, j), 0.001 * ((i * 7 + j) % 5 - 2), 1.0, 10))
            if j + 1 < n:
                obs.append((name(i, j), name(i, j + 1), 0.001 * ((i + j * 3) % 5 - 2), 1.0, 10))
    return bms, obs


def test_another_python_thread_runs_during_an_adjustment():
    bms, obs = grid_leveling(45)
    done = threading.Event()
    started = threading.Event()
    box = {}

    def job():
        started.set()
        box["result"] = q.run_leveling(benchmarks=bms, observations=obs)
        done.set()

    t = threading.Thread(target=job)
    t0 = time.perf_counter()
    t.start()
    started.wait()
    ticks = 0
    while not done.is_set():
        ticks += 1
    t.join()
    elapsed = time.perf_counter() - t0
    assert box["result"].status == "ok"
    # A held interpreter lock would leave this thread no turn until the job returned.
    assert ticks > 1000, (ticks, elapsed)
