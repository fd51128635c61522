"""The package as an installed Python package: its version, what help() shows, docstrings with units,
and type stubs that name everything the compiled module offers."""

import ast
import inspect
import os
import pydoc
import re

import quenor as q
import quenor._quenor as native

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
STUB = os.path.join(os.path.dirname(q.__file__), "_quenor.pyi")
if not os.path.exists(STUB):
    STUB = os.path.join(ROOT, "python", "quenor", "_quenor.pyi")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(quenor\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def public_classes():
    return [getattr(native, n) for n in dir(native) if not n.startswith("_") and inspect.isclass(getattr(native, n))]


def test_version_is_the_projects():
    assert q.__version__ == native.__version__ == project_version()


def test_help_lists_the_classes_and_the_job_layer():
    text = pydoc.render_doc(q, renderer=pydoc.plaintext)
    for name in ("MParamLevelAdjust", "MGaussProjection", "MParamPlaneAdjust", "GeoCoordTransferConverter",
                 "run_leveling", "run_plane", "AdjustmentError", "NullReferenceError"):
        assert name in text, name
    assert set(q.__all__) >= {c.__name__ for c in public_classes()}


def members(cls):
    for name, value in vars(cls).items():
        if name.startswith("_") or name in ("name", "value"):
            continue
        if isinstance(getattr(cls, name, None), cls):  # an enumeration's value
            continue
        yield name, value


def doc_of(value):
    doc = (value.__doc__ or "") if isinstance(value, property) else (getattr(value, "__doc__", "") or "")
    # A pybind11 function's docstring starts with its signature(s); the text is what follows.
    lines = [ln for ln in doc.splitlines() if ln.strip() and not re.match(r"^\s*(\d+\. )?\w+\(.*\) -> ", ln)]
    return " ".join(lines)


def test_every_class_and_member_has_a_docstring():
    missing = []
    for cls in public_classes():
        if not (cls.__doc__ or "").strip():
            missing.append(cls.__name__)
        for name, value in members(cls):
            if not doc_of(value).strip() and name not in ("Overloaded function.",):
                missing.append(f"{cls.__name__}.{name}")
    for name in dir(native):
        value = getattr(native, name)
        if not name.startswith("_") and callable(value) and not inspect.isclass(value) and not doc_of(value):
            missing.append(name)
    assert not missing, missing


UNIT = re.compile(r"\b(m|mm|km|metres?|millimetres?|kilometres?|degrees?|radians?|arc seconds?|ddd\.mmss|"
                  r"″|°|mm²|m²|cm|bytes)\b|″|°")


def test_measured_quantities_carry_their_units():
    # Properties of the records that hold figures (numbers other than counts and flags) name their unit.
    checked = 0
    lacking = []
    for cls in public_classes():
        for name, value in members(cls):
            if not isinstance(value, property):
                continue
            doc = doc_of(value)
            names_or_ratios = re.search(r"\b(names?|backsight|foresight|station|target|vertex|normali[sz]ed|"
                                        r"dimensionless|N of|for an?|Number of)\b", doc, re.I)
            if not names_or_ratios and re.search(r"\b(height|distance|coordinate|northing|easting|standard error|"
                                                 r"residual|length|closure|direction|azimuth|angle)\b", doc, re.I):
                checked += 1
                if not UNIT.search(doc):
                    lacking.append(f"{cls.__name__}.{name}: {doc}")
    assert checked > 50
    assert not lacking, lacking


def stub_names():
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    top, classes = set(), {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            top.add(node.name)
            names = set()
            for item in node.body:
                if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)):
                    names.add(item.name)
                elif isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
                    names.add(item.target.id)
            classes[node.name] = names
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            top.add(node.target.id)
    return top, classes


def test_the_stubs_name_everything_the_module_offers():
    """After adding a binding: PYTHONPATH=build/test/python /usr/bin/python3 python/tools/make_stubs.py"""
    top, classes = stub_names()
    missing = [n for n in dir(native) if not n.startswith("__") and n not in top]
    for cls in public_classes():
        for name, _ in members(cls):
            if name not in classes.get(cls.__name__, set()):
                missing.append(f"{cls.__name__}.{name}")
    assert not missing, missing
