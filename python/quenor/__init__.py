"""Quenor: survey computations for control and track surveying.

The classes mirror the library's facade one to one (same class, method and property names): host
strings are ``str`` (``None`` for null), host arrays are lists (``None`` for null), by-reference outputs
come back as tuples, and every object has ``Dispose()`` and works as a context manager (``with``), which
disposes it at the end of the block.

Errors: ``NullReferenceError`` (a ``TypeError``) for ``None`` where a value is required,
``ArgumentError`` (a ``ValueError``) for values the library refuses, ``InvalidOperationError`` (a
``RuntimeError``) for any call but ``Dispose()`` on a disposed object.

Units: coordinates, heights and distances in metres; leveling line lengths in kilometres; standard
errors in millimetres (directions in arc seconds); directions in packed ddd.mmss; geodetic coordinates
in decimal degrees.
"""

from ._quenor import *  # noqa: F401,F403
from ._quenor import __doc__ as _native_doc  # noqa: F401
