"""Quenor: survey computations for control and track surveying.

Two layers:

- Whole jobs (``quenor.jobs``): :func:`run_leveling` and :func:`run_plane` run the program's leveling and
  plane jobs over its data files (or the peer's XML, or Python data) and return results whose fields are
  those of ``quenor level|plane ... --json``; failures raise :class:`AdjustmentError` (the library's
  message in Chinese with its English explanation) or :class:`DataFileError` (file and line).
- The library's facade, one to one (same class, method and property names): host strings are ``str``
  (``None`` for null), host arrays are lists (``None`` for null), by-reference outputs come back as
  tuples, and every object has ``Dispose()`` and works as a context manager (``with``), which disposes it
  at the end of the block. Failures come back as the facade states them (False plus ``GetErrorMsg()``).

Errors of the facade: ``NullReferenceError`` (a ``TypeError``) for ``None`` where a value is required,
``ArgumentError`` (a ``ValueError``) for values the library refuses, ``InvalidOperationError`` (a
``RuntimeError``) for any call but ``Dispose()`` on a disposed object.

The array conversions (``BLToXYArray``, ``WGSToGCJArray``, ...) take numpy arrays (or anything numpy
converts) of real numbers of one shape, and refuse ``None`` (NullReferenceError), other dtypes (TypeError)
and mismatched shapes (ArgumentError). They and the adjustments run with the interpreter lock released;
``Dispose()`` of an object waits for such a call on it to end.

Units: coordinates, heights and distances in metres; leveling line lengths in kilometres; standard
errors in millimetres (directions in arc seconds); directions in packed ddd.mmss; geodetic coordinates
in decimal degrees.
"""

import sys

from . import _quenor

try:
    import numpy  # noqa: F401  (the array conversions and the job layer's arrays)
except ImportError:
    raise ImportError(
        f"quenor needs numpy, and {sys.executable} cannot import it: run quenor with the interpreter it was "
        f"built for ({_quenor._built_for}), or install numpy for this one (Debian: python3-numpy)") from None

from ._quenor import *  # noqa: F401,F403
from ._quenor import __version__
from .jobs import (
    AdjustmentError,
    DataFileError,
    JobResult,
    LevelingResult,
    PlaneResult,
    leveling_text,
    plane_text,
    run_leveling,
    run_plane,
)

# Everything public, so that help(quenor) and `from quenor import *` list the classes of the facade too.
__all__ = sorted(name for name in dir(_quenor) if not name.startswith("_")) + [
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
