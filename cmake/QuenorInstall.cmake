# The public headers, the include path a host gets, the install rules and the find_package(quenor)
# package files.
#
# The public headers are QUENOR_PUBLIC_ROOTS and every header they include, directly or not (quoted
# includes rooted at the repository); every other header stays inside the library. A host sees them in
# one folder, quenor/, in the build tree (add_subdirectory) as in an install:
#   <include>/quenor/facade/Quenor_Adjust.h, <include>/quenor/leveling/ParamLevelAdjust.h, ...
# with both <include> and <include>/quenor on its include path, so that `#include <quenor/facade/Quenor_Adjust.h>`
# works, and so does `#include "facade/Quenor_Adjust.h"`, which is how the headers include one another.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUENOR_PUBLIC_HEADERS "")
set(_quenor_todo ${QUENOR_PUBLIC_ROOTS})
while(_quenor_todo)
  list(POP_FRONT _quenor_todo rel)
  if(rel IN_LIST QUENOR_PUBLIC_HEADERS)
    continue()
  endif()
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${rel}")
    message(FATAL_ERROR "public header ${rel} not found")
  endif()
  list(APPEND QUENOR_PUBLIC_HEADERS "${rel}")
  file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${rel}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
    list(APPEND _quenor_todo "${inc}")
  endforeach()
endwhile()
list(SORT QUENOR_PUBLIC_HEADERS)
# The engine's headers that stay inside (the install test checks that none of them is installed).
set(QUENOR_PRIVATE_HEADERS "")
foreach(hdr IN LISTS QUENOR_HEADERS)
  file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${hdr}")
  if(NOT rel IN_LIST QUENOR_PUBLIC_HEADERS)
    list(APPEND QUENOR_PRIVATE_HEADERS "${rel}")
  endif()
endforeach()

# The build tree's view of the public headers: links to the sources, so an edit needs no new configure.
set(QUENOR_BUILD_INCLUDE "${CMAKE_CURRENT_BINARY_DIR}/include")
file(REMOVE_RECURSE "${QUENOR_BUILD_INCLUDE}/quenor")
foreach(rel IN LISTS QUENOR_PUBLIC_HEADERS)
  get_filename_component(dir "${rel}" DIRECTORY)
  file(MAKE_DIRECTORY "${QUENOR_BUILD_INCLUDE}/quenor/${dir}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${rel}" "${QUENOR_BUILD_INCLUDE}/quenor/${rel}"
       COPY_ON_ERROR SYMBOLIC)
endforeach()
target_include_directories(quenor INTERFACE
  $<BUILD_INTERFACE:${QUENOR_BUILD_INCLUDE}>
  $<BUILD_INTERFACE:${QUENOR_BUILD_INCLUDE}/quenor>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/quenor>)

install(TARGETS quenor EXPORT quenorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(rel IN LISTS QUENOR_PUBLIC_HEADERS)
  get_filename_component(dir "${rel}" DIRECTORY)
  install(FILES "${rel}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quenor/${dir}")
endforeach()

install(EXPORT quenorTargets NAMESPACE quenor:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quenor)
configure_package_config_file(cmake/quenorConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/quenorConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quenor)
# Before 1.0 every minor release may change the interface: find_package(quenor 0.2) takes 0.2.x only.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_quenor_compat SameMinorVersion)
else()
  set(_quenor_compat SameMajorVersion)
endif()
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/quenorConfigVersion.cmake
  COMPATIBILITY ${_quenor_compat})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenorConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/quenorConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quenor)
