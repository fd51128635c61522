# The interpreter the Python module is built for, and where `cmake --install` puts the package.
#
# quenor_choose_python(): Python_EXECUTABLE, when not given, is the distribution's /usr/bin/python3 (whose
# numpy and pytest come with the distribution's packages) or else the first python3 on PATH. Another
# interpreter (a virtual environment's, a pyenv one) is chosen with -DPython_EXECUTABLE=...; it must be
# able to import numpy, or configuring stops and says so.
include_guard(GLOBAL)

macro(quenor_choose_python)
  # pybind11 looks for the interpreter with CMake's FindPython, which takes Python_EXECUTABLE.
  set(PYBIND11_FINDPYTHON ON)
  if(NOT Python_EXECUTABLE)
    if(EXISTS /usr/bin/python3)
      set(_quenor_py /usr/bin/python3)
    else()
      find_program(_quenor_py NAMES python3 python)
    endif()
    set(Python_EXECUTABLE "${_quenor_py}" CACHE FILEPATH "The interpreter the Python module is built for")
  endif()
endmacro()

# quenor_python_install_dir(<out var>): the interpreter's own platlib (sysconfig's default scheme: dist-packages
# on Debian's interpreter, site-packages in a virtual environment), relative to the install prefix when it
# lies below it; otherwise the same lib/pythonX.Y/<dist|site>-packages below the prefix.
function(quenor_python_install_dir out)
  execute_process(
    COMMAND "${Python_EXECUTABLE}" -c "import sysconfig; print(sysconfig.get_path('platlib'))"
    OUTPUT_VARIABLE platlib OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT platlib)
    message(FATAL_ERROR "${Python_EXECUTABLE} cannot tell its platlib folder (sysconfig)")
  endif()
  file(TO_CMAKE_PATH "${platlib}" platlib)
  cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${platlib}" NORMALIZE below)
  if(below)
    file(RELATIVE_PATH rel "${CMAKE_INSTALL_PREFIX}" "${platlib}")
  else()
    # .../lib/python3.11/dist-packages -> lib/python3.11/dist-packages
    cmake_path(GET platlib FILENAME leaf)
    cmake_path(GET platlib PARENT_PATH p1)
    cmake_path(GET p1 FILENAME pyver)
    cmake_path(GET p1 PARENT_PATH p2)
    cmake_path(GET p2 FILENAME libdir)
    set(rel "${libdir}/${pyver}/${leaf}")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()
