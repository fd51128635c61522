# Install rules and the find_package(quenor) package files.
#
# Every header of QUENOR_HEADERS is installed under include/quenor/<folder>/, except the internal ones of
# QUENOR_INTERNAL_HEADERS. An internal header that an installed header still includes is installed after
# all, with a warning naming the includer: without it the installed headers would not compile, and
# find_package(quenor) must keep working. Such a header drops out of the install by itself once the
# include is gone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS quenor EXPORT quenorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_quenor_public "")
foreach(hdr IN LISTS QUENOR_HEADERS)
  file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${hdr}")
  if(NOT rel IN_LIST QUENOR_INTERNAL_HEADERS)
    list(APPEND _quenor_public "${rel}")
  endif()
endforeach()

set(_quenor_leaked "")
foreach(rel IN LISTS _quenor_public)
  file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${rel}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
    if(inc IN_LIST QUENOR_INTERNAL_HEADERS)
      message(WARNING "${rel} is installed and includes the internal header ${inc}; "
                      "${inc} is installed too until that include goes")
      list(APPEND _quenor_leaked "${inc}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _quenor_leaked)
list(APPEND _quenor_public ${_quenor_leaked})

foreach(rel IN LISTS _quenor_public)
  get_filename_component(dir "${rel}" DIRECTORY)
  install(FILES "${rel}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quenor/${dir}")
endforeach()
# What the install holds, for the consumer test (it checks that no internal header slipped in).
set(QUENOR_INSTALLED_HEADERS ${_quenor_public})
set(QUENOR_INTERNAL_HEADERS_INSTALLED ${_quenor_leaked})

install(EXPORT quenorTargets NAMESPACE quenor:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quenor)
configure_package_config_file(cmake/quenorConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/quenorConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quenor)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/quenorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quenorConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/quenorConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quenor)
