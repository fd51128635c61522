"""Whole survey jobs in one call: the program's leveling and plane jobs over its data files (or the peer's
XML), over the text of one, or over Python and numpy data.

A job reads and checks the network, adjusts it (with the interpreter lock released, so other Python
threads run meanwhile), computes every accuracy figure and returns a result whose fields are those of
``quenor level|plane ... --json``, to the last bit. Failures raise:

- :class:`DataFileError` (a ``ValueError``) for a bad file or bad data, with the file and line;
- :class:`AdjustmentError` (a ``RuntimeError``) when the library refuses or fails the adjustment, with
  its message in Chinese and the English explanation;
- ``OSError`` when an output (``out=``, ``svg=``) cannot be written.

Units are the program's: heights, coordinates and distances in metres, leveling line lengths in
kilometres, standard errors in millimetres (directions in arc seconds), readings in packed ddd.mmss.
"""

from __future__ import annotations

import json
import math
import os
import re
import tempfile
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, Union

from . import _quenor

__all__ = [
    "AdjustmentError",
    "DataFileError",
    "JobResult",
    "LevelingResult",
    "PlaneResult",
    "leveling_text",
    "plane_text",
    "run_leveling",
    "run_plane",
]

#: A data file: a path (``str`` or ``os.PathLike``).
Source = Union[str, "os.PathLike[str]"]


class AdjustmentError(RuntimeError):
    """The library refused or failed the adjustment.

    ``message`` is the library's message (Chinese, as the adjusters give it), ``explanation`` its English
    explanation ('' for a message outside the library's table), ``result`` the job's JSON result with
    status "failed" (None when the job stopped before writing one).
    """

    def __init__(self, message: str, explanation: str = "", result: Optional["JobResult"] = None) -> None:
        self.message = message
        self.explanation = explanation
        self.result = result
        text = message if not explanation else f"{message} ({explanation})"
        super().__init__(text)


class DataFileError(ValueError):
    """A data file (or the data given) that the job cannot take: ``file`` and ``line`` (1-based; None for a
    fault of the whole file) tell where, ``reason`` what; ``str(error)`` is the program's "FILE:LINE: what"."""

    def __init__(self, text: str) -> None:
        super().__init__(text)
        self.file: Optional[str] = None
        self.line: Optional[int] = None
        self.reason = text
        m = re.match(r"^(.*?):(\d+): (.*)$", text, re.S)
        if m:
            self.file, self.line, self.reason = m.group(1), int(m.group(2)), m.group(3)
        else:
            m = re.match(r"^(.*?): (.*)$", text, re.S)
            if m:
                self.file, self.reason = m.group(1), m.group(2)


def _explain(message: str) -> str:
    """The English explanation of one of the library's messages ('' when it is not in the table)."""
    return str(_quenor._explain(message))


class JobResult:
    """The result of a job: every field of the program's JSON result is an attribute of the same name
    (``status``, ``points``, ``observations``, ...), ``to_dict()`` gives the whole document, ``records(key)``
    a list of plain dicts (``pandas.DataFrame(result.records("points"))``) and ``array(key)`` a numpy
    structured array of a list field. ``summary`` is the program's short summary (lines of text)."""

    def __init__(self, document: Dict[str, Any], summary: str = "") -> None:
        self._doc = document
        self.summary = summary

    def __getattr__(self, name: str) -> Any:
        doc = self.__dict__.get("_doc")
        if doc is not None and name in doc:
            return doc[name]
        raise AttributeError(f"{type(self).__name__} has no field {name!r} (fields: {', '.join(doc or {})})")

    def __dir__(self) -> List[str]:
        return sorted(set(super().__dir__()) | set(self._doc))

    def __repr__(self) -> str:
        return f"<{type(self).__name__} status={self._doc.get('status')!r} fields={list(self._doc)}>"

    def fields(self) -> List[str]:
        """The JSON result's top-level fields, in the program's order."""
        return list(self._doc)

    def to_dict(self) -> Dict[str, Any]:
        """The whole JSON result as plain Python data (a deep copy)."""
        copy: Dict[str, Any] = json.loads(json.dumps(self._doc))
        return copy

    def records(self, key: str) -> List[Dict[str, Any]]:
        """The list field ``key`` (``"points"``, ``"observations"``, ...) as a list of flat dicts, ready for
        ``pandas.DataFrame``; a nested object's fields become ``outer.inner`` columns."""
        value = self._doc.get(key)
        if not isinstance(value, list):
            raise KeyError(f"{key!r} is not a list field of the result (fields: {', '.join(self._doc)})")
        return [_flat(v) if isinstance(v, dict) else {"value": v} for v in value]

    def array(self, key: str) -> Any:
        """The list field ``key`` as a numpy structured array: numbers as float64 (null as NaN), booleans
        as bool, texts and anything else as Python objects."""
        import numpy as np

        rows = self.records(key)
        names: List[str] = []
        for r in rows:
            for k in r:
                if k not in names:
                    names.append(k)
        kinds: List[Tuple[str, Any]] = []
        for n in names:
            vals = [r.get(n) for r in rows]
            present = [v for v in vals if v is not None]
            if present and all(isinstance(v, bool) for v in present):
                kinds.append((n, np.bool_))
            elif present and all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in present):
                kinds.append((n, np.float64))
            else:
                kinds.append((n, object))
        out = np.empty(len(rows), dtype=kinds)
        for n, t in kinds:
            fill: Any = math.nan if t is np.float64 else (False if t is np.bool_ else None)
            out[n] = [fill if r.get(n) is None else r.get(n) for r in rows]
        return out


class LevelingResult(JobResult):
    """The result of :func:`run_leveling` (the fields of ``quenor level ... --json``)."""


class PlaneResult(JobResult):
    """The result of :func:`run_plane` (the fields of ``quenor plane ... --json``)."""


def _flat(d: Mapping[str, Any], prefix: str = "") -> Dict[str, Any]:
    out: Dict[str, Any] = {}
    for k, v in d.items():
        if isinstance(v, dict):
            out.update(_flat(v, f"{prefix}{k}."))
        else:
            out[f"{prefix}{k}"] = v
    return out


def _number(x: Any, what: str) -> str:
    """A number field of a data file, written so that it reads back to the same double."""
    if x is None:
        raise _quenor.NullReferenceError(f"{what} is None")
    try:
        v = float(x)
    except (TypeError, ValueError):
        raise TypeError(f"{what} must be a number, not {type(x).__name__}") from None
    if not math.isfinite(v):
        raise DataFileError(f"<data>: {what} is not finite: {v!r}")
    return repr(v)


def _count(x: Any, what: str) -> str:
    if x is None:
        raise _quenor.NullReferenceError(f"{what} is None")
    if isinstance(x, float) and not x.is_integer():
        raise DataFileError(f"<data>: {what} must be a whole number: {x!r}")
    try:
        return str(int(x))
    except (TypeError, ValueError):
        raise TypeError(f"{what} must be a whole number, not {type(x).__name__}") from None


def _name(x: Any, what: str) -> str:
    if x is None:
        raise _quenor.NullReferenceError(f"{what} is None")
    if not isinstance(x, str):
        raise TypeError(f"{what} must be a str, not {type(x).__name__}")
    if not x or any(c.isspace() for c in x) or x.startswith("#"):
        raise DataFileError(f"<data>: {what} {x!r} must be a non-empty name without blanks, not starting with '#'")
    return x


def _rows(data: Any) -> Iterable[Sequence[Any]]:
    """Rows of a table: a sequence of tuples, a numpy 2-D or structured array, or a pandas DataFrame."""
    if data is None:
        return []
    if hasattr(data, "itertuples"):
        return [tuple(r) for r in data.itertuples(index=False)]
    return [tuple(r) for r in data]


def leveling_text(
    benchmarks: Union[Mapping[str, float], Iterable[Tuple[str, float]], None],
    observations: Any,
    limit: Optional[float] = None,
) -> str:
    """The text of a leveling data file from Python data.

    ``benchmarks``: ``{name: height m}`` or rows (name, height m). ``observations``: rows
    (from, to, height difference m, length km, stations), as tuples, a numpy structured array or a pandas
    DataFrame. ``limit``: the closure limit factor, mm per √km. Numbers are written so that they read back
    to the same doubles.
    """
    lines: List[str] = []
    if limit is not None:
        lines.append(f"LIMIT {_number(limit, 'limit')}")
    bms = benchmarks.items() if isinstance(benchmarks, Mapping) else _rows(benchmarks)
    for i, row in enumerate(bms, 1):
        if len(row) != 2:
            raise DataFileError(f"<data>: benchmark {i} must be (name, height m), not {row!r}")
        lines.append(f"BM {_name(row[0], f'benchmark {i} name')} {_number(row[1], f'benchmark {i} height')}")
    for i, row in enumerate(_rows(observations), 1):
        if len(row) != 5:
            raise DataFileError(
                f"<data>: observation {i} must be (from, to, height difference m, length km, stations), not {row!r}")
        sp, ep, dh, km, sta = row
        lines.append(
            f"OBS {_name(sp, f'observation {i} from')} {_name(ep, f'observation {i} to')} "
            f"{_number(dh, f'observation {i} height difference')} {_number(km, f'observation {i} length')} "
            f"{_count(sta, f'observation {i} stations')}")
    return "\n".join(lines) + "\n"


def plane_text(
    apriori: Tuple[float, float, float],
    known: Union[Mapping[str, Tuple[float, float]], Iterable[Tuple[str, float, float]]],
    stations: Iterable[Tuple[str, Iterable[Sequence[Any]], Iterable[Sequence[Any]]]],
) -> str:
    """The text of a plane data file from Python data.

    ``apriori``: (direction error ″, distance fixed error mm, distance proportional error mm/km).
    ``known``: ``{name: (X northing m, Y easting m)}`` or rows (name, X, Y). ``stations``: rows
    (station name, directions, distances); a direction is (target, reading ddd.mmss[, error ″[, sets]]), a
    distance (target, distance m[, height difference m[, fixed error mm, proportional error mm/km[, sets[,
    reciprocal 0/1]]]]). A station given twice starts a new set with its own orientation.
    """
    lines = ["APRIORI " + " ".join(_number(v, "apriori error") for v in apriori)]
    rows = ((k, *v) for k, v in known.items()) if isinstance(known, Mapping) else _rows(known)
    for i, row in enumerate(rows, 1):
        if len(row) != 3:
            raise DataFileError(f"<data>: known point {i} must be (name, X m, Y m), not {row!r}")
        lines.append(f"KNOWN {_name(row[0], f'known point {i} name')} {_number(row[1], 'X')} {_number(row[2], 'Y')}")
    for st in stations:
        if len(st) != 3:
            raise DataFileError(f"<data>: a station must be (name, directions, distances), not {st!r}")
        name, dirs, dists = st
        lines.append(f"STATION {_name(name, 'station name')}")
        for d in _rows(dirs):
            if not 2 <= len(d) <= 4:
                raise DataFileError(f"<data>: station {name}: a direction must be (target, reading[, error[, sets]])")
            fields = [_name(d[0], f"station {name} direction target"), _number(d[1], "reading")]
            fields += [_number(d[2], "direction error")] if len(d) > 2 else []
            fields += [_count(d[3], "sets")] if len(d) > 3 else []
            lines.append("DIR " + " ".join(fields))
        for s in _rows(dists):
            if not 2 <= len(s) <= 7 or len(s) == 4:
                raise DataFileError(f"<data>: station {name}: a distance must be (target, distance[, dh[, fixed, "
                                    "proportional[, sets[, reciprocal]]]])")
            fields = [_name(s[0], f"station {name} distance target"), _number(s[1], "distance")]
            fields += [_number(v, "distance field") for v in s[2:5]]
            fields += [_count(v, "distance field") for v in s[5:7]]
            lines.append("DIST " + " ".join(fields))
    return "\n".join(lines) + "\n"


def _run(kind: str, source: Optional[Source], text: Optional[str], options: Dict[str, Any]) -> Tuple[Dict[str, Any], str]:
    if (source is None) == (text is None):
        raise TypeError("give either a data file (source) or its text (text=...)")
    if text is not None:
        if not isinstance(text, str):
            raise TypeError(f"text must be a str, not {type(text).__name__}")
        src, is_text, label = text, True, options.pop("label", None) or "<data>"
    else:
        if not isinstance(source, (str, os.PathLike)):
            raise TypeError(f"source must be a path (str or os.PathLike), not {type(source).__name__}")
        src, is_text = os.fsdecode(source), False
        label = src
        stem = os.path.splitext(os.path.basename(src))[0]
        if stem:
            options.setdefault("stem", stem)
    for key in ("out", "svg", "limits"):
        if options.get(key) is not None:
            options[key] = os.fsdecode(options[key])
    run = _quenor._run_level_job if kind == "level" else _quenor._run_plane_job
    with tempfile.TemporaryDirectory(prefix="quenor-job-") as tmp:
        path = os.path.join(tmp, "result.json")
        try:
            summary = run(src, is_text, label, options, path)
        except _quenor._JobInputError as e:
            raise DataFileError(str(e)) from None
        except _quenor._JobComputeError as e:
            failed = None
            if os.path.exists(path):
                failed = (LevelingResult if kind == "level" else PlaneResult)(_load(path))
            message = str(e)
            raise AdjustmentError(message, _explain(message), failed) from None
        except _quenor._JobOutputError as e:
            raise OSError(str(e)) from None
        return _load(path), str(summary)


def _load(path: str) -> Dict[str, Any]:
    """The job's JSON result; the temporary file it was written to is no file of the job's (the program does
    not list its standard output either)."""
    with open(path, encoding="utf-8") as f:
        doc: Dict[str, Any] = json.load(f)
    if isinstance(doc.get("files"), list):
        doc["files"] = [f for f in doc["files"] if f != path]
    return doc


def _check_snoop(snoop: bool, alpha: float, power: float, max_reject: int) -> None:
    if not 1e-10 <= alpha <= 0.5:
        raise ValueError(f"alpha must lie in 1e-10 … 0.5, not {alpha!r}")
    if not 0.5 <= power <= 0.9999999999:
        raise ValueError(f"power must lie in 0.5 … 0.9999999999, not {power!r}")
    if not 0 <= max_reject <= 100000:
        raise ValueError(f"max_reject must lie in 0 … 100000, not {max_reject!r}")


def run_leveling(
    source: Optional[Source] = None,
    *,
    text: Optional[str] = None,
    benchmarks: Union[Mapping[str, float], Iterable[Tuple[str, float]], None] = None,
    observations: Any = None,
    free: bool = False,
    weight: str = "distance",
    limit: Optional[float] = None,
    solver: str = "auto",
    snoop: bool = False,
    sigma: Optional[float] = None,
    alpha: float = 0.001,
    power: float = 0.80,
    max_reject: int = 10,
    encoding: str = "auto",
    out: Optional[Source] = None,
) -> LevelingResult:
    """A leveling job, as ``quenor level``: the network from a data file (``source``: records BM, OBS, LIMIT,
    or the peer's XML), from its text (``text=``) or from Python data (``benchmarks=`` and ``observations=``,
    see :func:`leveling_text`).

    ``free``: free-network adjustment (every point unknown). ``weight``: "distance" (1/length km) or
    "stations" (1/stations). ``limit``: closure limit factor, mm per √km (default the file's LIMIT, else 12).
    ``solver``: "auto", "dense" or "sparse". ``snoop``: blunder detection with the a-priori unit-weight error
    ``sigma`` (mm per √km, or per station), significance ``alpha``, power ``power``, at most ``max_reject``
    rejections. ``encoding``: "auto", "utf-8" or "gbk". ``out``: folder for the two GBK reports.
    """
    if benchmarks is not None or observations is not None:
        if source is not None or text is not None:
            raise TypeError("give a data file, its text, or benchmarks= and observations=, not several")
        text = leveling_text(benchmarks, observations, limit)
    if weight not in ("distance", "stations"):
        raise ValueError(f"weight must be 'distance' or 'stations', not {weight!r}")
    if limit is not None and not (math.isfinite(limit) and limit > 0):
        raise ValueError(f"limit must be a positive number of mm per √km, not {limit!r}")
    _check_snoop(snoop, alpha, power, max_reject)
    if snoop and sigma is None:
        raise ValueError("snoop=True needs sigma, the a-priori unit-weight error of the leveling (mm)")
    if sigma is not None and not (math.isfinite(sigma) and sigma > 0):
        raise ValueError(f"sigma must be a positive number of mm, not {sigma!r}")
    options: Dict[str, Any] = dict(free=free, weight=weight, limit=limit, solver=solver, snoop=snoop, sigma=sigma,
                                   alpha=alpha, power=power, max_reject=max_reject, encoding=encoding, out=out)
    doc, summary = _run("level", source, text, options)
    return LevelingResult(doc, summary)


def run_plane(
    source: Optional[Source] = None,
    *,
    text: Optional[str] = None,
    adjuster: Optional[str] = None,
    rigorous: bool = False,
    iter_lim: float = 0.01,
    max_iter: int = 20,
    search_dist: Optional[float] = None,
    distance_error: str = "linear",
    unit_weight: Optional[str] = None,
    solver: str = "auto",
    datum: Optional[Sequence[str]] = None,
    snoop: bool = False,
    alpha: float = 0.001,
    power: float = 0.80,
    max_reject: int = 10,
    limits: Optional[Source] = None,
    encoding: str = "auto",
    out: Optional[Source] = None,
    svg: Optional[Source] = None,
) -> PlaneResult:
    """A plane network job, as ``quenor plane``: the network from a data file (``source``: records APRIORI,
    KNOWN, STATION, DIR, DIST, ..., or the peer's XML) or from its text (``text=``, see :func:`plane_text`).

    ``adjuster``: "param" (default), "free", "helmert" or "helmert-free"; ``rigorous``: Helmert's rigorous
    estimate. ``iter_lim``: convergence limit of the largest coordinate correction, cm; ``max_iter``: largest
    number of solutions. ``search_dist``: search radius of the neighbouring pairs, m. ``distance_error``:
    "linear" or "rss". ``unit_weight``: "posterior" or "prior". ``solver``: "auto", "dense" or "sparse".
    ``datum``: datum points of a free network. ``snoop``, ``alpha``, ``power``, ``max_reject``: blunder
    detection. ``limits``: a limits file for the over-limit report. ``out``: folder for the GBK reports;
    ``svg``: a plot of the network.
    """
    if not (math.isfinite(iter_lim) and iter_lim > 0):
        raise ValueError(f"iter_lim must be a positive number of cm, not {iter_lim!r}")
    if not 1 <= max_iter <= 10000:
        raise ValueError(f"max_iter must lie in 1 … 10000, not {max_iter!r}")
    if search_dist is not None and not (math.isfinite(search_dist) and search_dist >= 0):
        raise ValueError(f"search_dist must be a number of metres ≥ 0, not {search_dist!r}")
    _check_snoop(snoop, alpha, power, max_reject)
    if datum is not None:
        if isinstance(datum, str):
            raise TypeError("datum must be a sequence of point names, not one str")
        datum = [_name(d, "datum point") for d in datum]
    options: Dict[str, Any] = dict(adjuster=adjuster, rigorous=rigorous, iter_lim=iter_lim, max_iter=max_iter,
                                   search_dist=search_dist, distance_error=distance_error, unit_weight=unit_weight,
                                   solver=solver, datum=datum, snoop=snoop, alpha=alpha, power=power,
                                   max_reject=max_reject, limits=limits, encoding=encoding, out=out, svg=svg)
    doc, summary = _run("plane", source, text, options)
    return PlaneResult(doc, summary)
