"""Builds the extension module quenor._quenor with CMake (see pyproject.toml): the library is built as a
static library inside the module, so the wheel needs nothing beside it. The version is the CMake
project's. CMAKE_BUILD_PARALLEL_LEVEL sets the build's parallelism (default: every processor)."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version() -> str:
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(quenor\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if not m:
        raise RuntimeError("CMakeLists.txt names no project version")
    return m.group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        cmake = shutil.which("cmake")
        if not cmake:
            raise RuntimeError("building quenor needs CMake 3.25 or later (Debian: cmake)")
        target_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        configure = [
            cmake, "-S", ROOT, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_SHARED_LIBS=OFF",
            "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
            "-DQUENOR_BUILD_TESTS=OFF",
            "-DQUENOR_BUILD_EXAMPLES=OFF",
            "-DQUENOR_BUILD_CLI=OFF",
            "-DQUENOR_BUILD_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        if os.environ.get("QUENOR_INSTALL_MISSING_PACKAGES"):
            configure.append("-DQUENOR_INSTALL_MISSING_PACKAGES=ON")
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run([cmake, "--build", build, "--target", "quenor_python", "--parallel", jobs], check=True)
        built = os.path.join(build, "python", "quenor")
        names = [n for n in os.listdir(built) if n.startswith("_quenor") and n.endswith(".so")]
        if len(names) != 1:
            raise RuntimeError(f"expected one module _quenor*.so in {built}, found {names}")
        os.makedirs(target_dir, exist_ok=True)
        shutil.copy2(os.path.join(built, names[0]), self.get_ext_fullpath(ext.name))


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("quenor._quenor")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
