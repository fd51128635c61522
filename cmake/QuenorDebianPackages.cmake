# quenor_require_debian_packages(<find_package name> [OPTION <option that needs it>] PACKAGES <debian package>...)
#
# OPTION names the option that switches the dependent part off; a dependency of the library itself
# (Eigen3: libeigen3-dev) has none.
# Finds a build dependency; when it is missing and CMake runs as root on a Debian system, installs the
# named Debian packages with apt-get (refreshing the package lists once if the first attempt fails) and
# finds it again. Otherwise configuring stops with the command that would install it. Nothing is
# downloaded from anywhere but the system's own package sources.
#
# QUENOR_FORCE_PACKAGE_INSTALL=ON (the cache option, or the environment variable of that name for
# `cmake --workflow`, which takes no -D) takes the "missing" branch even when the dependency is found: it
# proves the install step on a machine that has the packages already (installing an installed package
# changes nothing).
include_guard(GLOBAL)
option(QUENOR_FORCE_PACKAGE_INSTALL "Run the apt-get install of build dependencies even when they are found" OFF)

function(quenor_require_debian_packages name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OPTION" "PACKAGES")
  if(NOT QUENOR_FORCE_PACKAGE_INSTALL AND NOT "$ENV{QUENOR_FORCE_PACKAGE_INSTALL}")
    find_package(${name} QUIET)
    if(${name}_FOUND)
      return()
    endif()
    set(why "${name} was not found")
  else()
    set(why "QUENOR_FORCE_PACKAGE_INSTALL is set")
  endif()

  string(JOIN " " pkgs ${arg_PACKAGES})
  set(hint "install it with: sudo apt-get install ${pkgs}")
  if(arg_OPTION)
    string(APPEND hint " (or configure with -D${arg_OPTION}=OFF)")
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_program(QUENOR_APT_GET apt-get)
  if(NOT uid STREQUAL "0" OR NOT QUENOR_APT_GET)
    message(FATAL_ERROR "${why}, and only root can install it here; ${hint}")
  endif()

  message(STATUS "${why}: installing ${pkgs} with apt-get")
  # Another apt run on the machine holds the lock for a while: wait for it rather than fail.
  set(apt_env ${CMAKE_COMMAND} -E env DEBIAN_FRONTEND=noninteractive)
  set(install_cmd ${apt_env} ${QUENOR_APT_GET} -o DPkg::Lock::Timeout=300 install -y --no-install-recommends
      ${arg_PACKAGES})
  execute_process(COMMAND ${install_cmd} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    # A fresh machine may have no package lists yet.
    message(STATUS "${name}: refreshing the package lists (apt-get update)")
    execute_process(COMMAND ${apt_env} ${QUENOR_APT_GET} -o DPkg::Lock::Timeout=300 update
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0)
      execute_process(COMMAND ${install_cmd} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    endif()
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: apt-get could not install ${pkgs}:\n${err}")
  endif()

  # A first search that failed leaves NOTFOUND entries in the cache; search afresh.
  unset(${name}_DIR CACHE)
  find_package(${name} REQUIRED)
  message(STATUS "${name}: found after installing ${pkgs}")
endfunction()
