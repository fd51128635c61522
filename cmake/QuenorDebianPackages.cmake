# The build dependencies, looked for together and reported (or installed) together.
#
#   quenor_need_package(<find_package name> [OPTION <option that needs it>] PACKAGES <debian package>...)
#   quenor_need_python_module(<module> [OPTION <option>] PACKAGES <debian package>...)
#   quenor_resolve_packages()
#
# Each quenor_need_* looks for one dependency (quietly) and notes it when it is missing; OPTION names the
# option that switches the dependent part off (a dependency of the library itself, Eigen3, has none).
# quenor_resolve_packages() then deals with everything noted at once:
#   - nothing missing: nothing happens;
#   - QUENOR_INSTALL_MISSING_PACKAGES=ON (the presets and .ci/run set it), run as root on a Debian
#     system: one apt-get install of all the missing packages (refreshing the package lists once if the
#     first attempt fails), and every dependency is found again;
#   - otherwise configuring stops with the whole list and the one command that installs it.
# A plain `cmake -S . -B build` therefore never installs anything. Nothing is downloaded from anywhere but
# the system's own package sources.
#
# QUENOR_FORCE_PACKAGE_INSTALL=ON (the cache option, or the environment variable of that name for
# `cmake --workflow`, which takes no -D) counts every dependency as missing: it proves the install step on
# a machine that has the packages already (installing an installed package changes nothing).
#
# quenor_require_debian_packages(<name> [OPTION <option>] PACKAGES ...) is quenor_need_package followed
# by quenor_resolve_packages, for a part that needs one more dependency of its own.
include_guard(GLOBAL)
option(QUENOR_FORCE_PACKAGE_INSTALL "Run the apt-get install of build dependencies even when they are found" OFF)

function(_quenor_force_install out)
  if(QUENOR_FORCE_PACKAGE_INSTALL OR "$ENV{QUENOR_FORCE_PACKAGE_INSTALL}")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(_quenor_note_missing kind name why option)
  get_property(missing GLOBAL PROPERTY QUENOR_MISSING_DEPS)
  foreach(entry IN LISTS missing)
    if(entry MATCHES "^${kind}\\|${name}\\|")
      return()  # noted already (another part needs it too)
    endif()
  endforeach()
  string(JOIN "," pkgs ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUENOR_MISSING_DEPS "${kind}|${name}|${why}|${option}|${pkgs}")
endfunction()

function(quenor_need_package name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OPTION" "PACKAGES")
  _quenor_force_install(force)
  if(NOT force)
    find_package(${name} QUIET)
    if(${name}_FOUND)
      return()
    endif()
  endif()
  if(force)
    set(why "${name} (installed again: QUENOR_FORCE_PACKAGE_INSTALL)")
  else()
    set(why "${name} was not found")
  endif()
  _quenor_note_missing(package "${name}" "${why}" "${arg_OPTION}" ${arg_PACKAGES})
endfunction()

# The interpreter is Python_EXECUTABLE (see QuenorPython.cmake).
function(quenor_need_python_module module)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OPTION" "PACKAGES")
  _quenor_force_install(force)
  if(NOT force)
    execute_process(COMMAND "${Python_EXECUTABLE}" -c "import ${module}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      return()
    endif()
  endif()
  if(force)
    set(why "${module} for ${Python_EXECUTABLE} (installed again: QUENOR_FORCE_PACKAGE_INSTALL)")
  else()
    set(why "the interpreter ${Python_EXECUTABLE} cannot import ${module}")
  endif()
  _quenor_note_missing(python "${module}" "${why}" "${arg_OPTION}" ${arg_PACKAGES})
endfunction()

function(quenor_resolve_packages)
  get_property(missing GLOBAL PROPERTY QUENOR_MISSING_DEPS)
  set_property(GLOBAL PROPERTY QUENOR_MISSING_DEPS "")
  if(NOT missing)
    return()
  endif()
  set(all_pkgs "")
  set(lines "")
  set(options "")
  foreach(entry IN LISTS missing)
    string(REPLACE "|" ";" fields "${entry}")
    list(POP_FRONT fields kind name why option)
    string(REPLACE "," ";" fields "${fields}")
    list(APPEND all_pkgs ${fields})
    string(REPLACE ";" " " pkgs "${fields}")
    string(APPEND lines "\n  - ${why} (Debian: ${pkgs})")
    if(option)
      list(APPEND options "-D${option}=OFF")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES all_pkgs)
  list(REMOVE_DUPLICATES options)
  string(REPLACE ";" " " pkgs "${all_pkgs}")
  string(REPLACE ";" " " opts "${options}")
  set(hint "install them with:\n    sudo apt-get install ${pkgs}\n  or configure with -DQUENOR_INSTALL_MISSING_PACKAGES=ON as root (the presets do)")
  if(opts)
    string(APPEND hint ", or leave the parts out with ${opts}")
  endif()

  if(NOT QUENOR_INSTALL_MISSING_PACKAGES)
    message(FATAL_ERROR "Missing build dependencies:${lines}\n${hint}")
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_program(QUENOR_APT_GET apt-get)
  if(NOT uid STREQUAL "0" OR NOT QUENOR_APT_GET)
    message(FATAL_ERROR "Missing build dependencies:${lines}\nonly root can install them here with apt-get; ${hint}")
  endif()

  message(STATUS "Missing build dependencies:${lines}\n   installing ${pkgs} with apt-get")
  # Another apt run on the machine holds the lock for a while: wait for it rather than fail.
  set(apt_env ${CMAKE_COMMAND} -E env DEBIAN_FRONTEND=noninteractive)
  set(install_cmd ${apt_env} ${QUENOR_APT_GET} -o DPkg::Lock::Timeout=300 install -y --no-install-recommends
      ${all_pkgs})
  execute_process(COMMAND ${install_cmd} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    # A fresh machine may have no package lists yet.
    message(STATUS "refreshing the package lists (apt-get update)")
    execute_process(COMMAND ${apt_env} ${QUENOR_APT_GET} -o DPkg::Lock::Timeout=300 update
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0)
      execute_process(COMMAND ${install_cmd} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    endif()
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "apt-get could not install ${pkgs}:\n${err}")
  endif()

  # A first search that failed leaves NOTFOUND entries in the cache; search afresh.
  foreach(entry IN LISTS missing)
    string(REPLACE "|" ";" fields "${entry}")
    list(POP_FRONT fields kind name)
    if(kind STREQUAL "package")
      unset(${name}_DIR CACHE)
      find_package(${name} QUIET)
      if(NOT ${name}_FOUND)
        message(FATAL_ERROR "${name} is still not found after installing ${pkgs}")
      endif()
    else()
      execute_process(COMMAND "${Python_EXECUTABLE}" -c "import ${name}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${Python_EXECUTABLE} still cannot import ${name} after installing ${pkgs}")
      endif()
    endif()
  endforeach()
  message(STATUS "found after installing ${pkgs}")
endfunction()

function(quenor_require_debian_packages name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OPTION" "PACKAGES")
  # Usually looked for (and found, or installed) at the top of the build already.
  find_package(${name} QUIET)
  if(${name}_FOUND)
    return()
  endif()
  quenor_need_package(${name} OPTION "${arg_OPTION}" PACKAGES ${arg_PACKAGES})
  quenor_resolve_packages()
endfunction()
