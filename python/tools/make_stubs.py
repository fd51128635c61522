"""Writes python/quenor/_quenor.pyi, the type stubs of the compiled module, from a built module: mypy's
stubgen reads the signatures pybind11 gives, and this script makes them exact where stubgen cannot
(numpy arrays, pairs of numbers, null references, static methods).

    PYTHONPATH=build/test/python /usr/bin/python3 python/tools/make_stubs.py   (the interpreter the module is built for)

Run it after adding or changing a binding; the test test_stubs.py says when the stubs lack a name.
"""

import importlib
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "..", "quenor", "_quenor.pyi")

HEADER = '''# Type stubs of the compiled module quenor._quenor, written by python/tools/make_stubs.py from the
# built module (mypy's stubgen, made exact for numpy arrays, pairs and null references).
from typing import Any, ClassVar, Dict, List, Optional, Tuple, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

__version__: str
'''


def static_signature(module, cls_name: str, name: str) -> str:
    cls = getattr(module, cls_name)
    doc = (getattr(cls, name).__doc__ or "").splitlines()[0]
    m = re.match(r"^\w+\((.*)\) -> (.+)$", doc)
    if not m:
        raise RuntimeError(f"no signature in the docstring of {cls_name}.{name}: {doc!r}")
    params, ret = m.group(1), m.group(2)
    params = re.sub(r"quenor\._quenor\.", "", params)
    params = re.sub(r"= <[^>]*>", "= ...", params)
    return f"    @staticmethod\n    def {name}({params}) -> {ret}: ..."


def valid_type(text: str) -> bool:
    try:
        compile(text, "<type>", "eval")
    except SyntaxError:
        return False
    return text[:1].isalpha() and " " not in text.replace(", ", ",")


def getter_type(module, cls_name: str, name: str) -> str:
    prop = getattr(module, cls_name).__dict__[name]
    doc = (prop.fget.__doc__ or "").splitlines()[0]
    m = re.match(r"^\(.*\) -> (.+)$", doc)
    if not m:
        raise RuntimeError(f"no type in the getter of {cls_name}.{name}: {doc!r}")
    return m.group(1).replace("quenor._quenor.", "")


def main() -> None:
    module = importlib.import_module("quenor._quenor")
    with tempfile.TemporaryDirectory() as tmp:
        # (Debian's mypy is compiled: its stubgen runs through its main, not with -m.)
        subprocess.run([sys.executable, "-c", "import sys; from mypy.stubgen import main; main(sys.argv[1:])",
                        "-p", "quenor._quenor", "-o", tmp], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, "quenor", "_quenor.pyi"), encoding="utf-8") as f:
            text = f.read()
    out = []
    cls_name = None
    for line in text.splitlines():
        if line.startswith("from typing import") or line.startswith("__version__:"):
            continue
        # stubgen reads a property's docstring that looks like "Text: more" as a type to import.
        if re.match(r"^import \w+ ", line):
            continue
        m = re.match(r"^class (\w+)", line)
        if m:
            cls_name = m.group(1)
        # The transverse Mercator grid's conversions: arrays with the count of refused points, and the
        # per-point forms with the convergence and scale.
        if cls_name == "MTransverseMercator":
            line = re.sub(r"def (\w+Array)\(self, (\w+): object, (\w+): object\) -> tuple:",
                          r"def \1(self, \2: ArrayLike, \3: ArrayLike) -> Tuple[NDArray[np.float64], NDArray[np.float64], int]:",
                          line)
            line = re.sub(r"(def \w+WithScale\(.*\)) -> tuple:", r"\1 -> Tuple[bool, float, float, float, float]:", line)
        # The array conversions: array-likes in, two float64 arrays out.
        line = re.sub(r"def (\w+Array)\(self, (\w+): object, (\w+): object\) -> tuple:",
                      r"def \1(self, \2: ArrayLike, \3: ArrayLike) -> Tuple[NDArray[np.float64], NDArray[np.float64]]:",
                      line)
        # The per-point conversions with two by-reference outputs.
        line = re.sub(r"-> tuple:", "-> Tuple[float, float]:", line)
        line = line.replace("def __exit__(self, *args) -> bool:", "def __exit__(self, *args: object) -> bool:")
        line = line.replace("def __enter__(self) -> object:", "def __enter__(self: _T) -> _T:")
        line = line.replace("(self, *args, **kwargs) -> None:", "(self, *args: Any, **kwargs: Any) -> None:")
        line = line.replace("ClassVar[dict]", "ClassVar[Dict[str, Any]]")
        line = re.sub(r"\boptions: dict\b", "options: Dict[str, Any]", line)
        m = re.match(r"^    def (\w+)\(self, \*args, \*\*kwargs\) -> Any: \.\.\.$", line)
        if m:
            line = static_signature(module, cls_name, m.group(1))
        # Data: a new object of the same class; stubgen takes a property's docstring for its type.
        if re.match(r"^    def Data\(self\) -> ", line):
            line = f"    def Data(self) -> {cls_name}: ..."
        m = re.match(r"^(    def \w+\(self\)) -> (.*): \.\.\.$", line)
        if m and " " in m.group(2) and "[" not in m.group(2):
            line = f"{m.group(1)} -> Any: ..."
        # An attribute whose type stubgen took from its docstring: the type of its getter instead.
        m = re.match(r"^    (\w+): (.*)$", line)
        if (m and cls_name and not m.group(1).startswith("_") and not valid_type(m.group(2))
                and isinstance(getattr(module, cls_name).__dict__.get(m.group(1)), property)):
            line = f"    {m.group(1)}: {getter_type(module, cls_name, m.group(1))}"
        # A facade object returned or held may be null (None).
        line = re.sub(r"-> (M\w+): \.\.\.$", r"-> Optional[\1]: ...", line)
        line = re.sub(r"^(    \w+): (M\w+)$", r"\1: Optional[\2]", line)
        out.append(line)
    body = "\n".join(out).lstrip("\n")
    body = body.replace("from typing import overload\n", "")
    text = HEADER + "\nfrom typing import TypeVar\n_T = TypeVar(\"_T\")\n\n" + body + "\n"
    with open(TARGET, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"wrote {os.path.normpath(TARGET)}")


if __name__ == "__main__":
    main()
