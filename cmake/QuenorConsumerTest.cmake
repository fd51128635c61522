# The tests of the library as a host sees it:
#   install_consumer  installs this build into a scratch prefix, checks that no private header is there,
#                     then configures, builds and runs the host projects of cmake/consumer/ against it
#                     with find_package(quenor 0.2 REQUIRED), one of them a debug build with Eigen of its
#                     own (32-byte alignment) running the sparse solver;
#   package_version   find_package(quenor <version>) over that install: which versions it accepts;
#   exported_symbols  the shared library exports its own namespaces only (no Eigen, no std instances);
#   host_subdirectory a host project that embeds the sources with add_subdirectory keeps its own build
#                     type and flags (cmake/host/).
set(_prefix "${CMAKE_BINARY_DIR}/consumer-test/prefix")
string(REPLACE ";" "," _absent "${QUENOR_PRIVATE_HEADERS}")
# The host's own settings: Eigen's largest alignment, and AVX where this processor has it.
set(_host_flags "${CMAKE_CXX_FLAGS} -DEIGEN_MAX_ALIGN_BYTES=32")
if(EXISTS /proc/cpuinfo)
  file(STRINGS /proc/cpuinfo _avx REGEX "^flags.* avx( |$)" LIMIT_COUNT 1)
  if(_avx)
    string(APPEND _host_flags " -mavx")
  endif()
endif()
add_test(NAME install_consumer
  COMMAND ${CMAKE_COMMAND}
    -DQUENOR_BUILD_DIR=${CMAKE_BINARY_DIR}
    -DPREFIX=${_prefix}
    -DCONSUMER_SRC=${CMAKE_CURRENT_LIST_DIR}/consumer
    -DCONSUMER_BUILD=${CMAKE_BINARY_DIR}/consumer-test/build
    -DGENERATOR=${CMAKE_GENERATOR}
    -DCXX=${CMAKE_CXX_COMPILER}
    -DCXX_FLAGS=${_host_flags}
    -DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}
    -DABSENT=${_absent}
    -P ${CMAKE_CURRENT_LIST_DIR}/RunConsumerTest.cmake)
set_tests_properties(install_consumer PROPERTIES TIMEOUT 300 FIXTURES_SETUP quenor_installed)

add_test(NAME package_version
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${_prefix} -DWORK=${CMAKE_BINARY_DIR}/consumer-test/version
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/RunVersionTest.cmake)
set_tests_properties(package_version PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED quenor_installed)

get_target_property(_quenor_type quenor TYPE)
if(_quenor_type STREQUAL "SHARED_LIBRARY" AND CMAKE_NM)
  add_test(NAME exported_symbols
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:quenor>
      -P ${CMAKE_CURRENT_LIST_DIR}/RunExportsTest.cmake)
endif()

add_test(NAME host_subdirectory
  COMMAND ${CMAKE_COMMAND}
    -DQUENOR_SOURCE=${PROJECT_SOURCE_DIR}
    -DHOST_SRC=${CMAKE_CURRENT_LIST_DIR}/host
    -DHOST_BUILD=${CMAKE_BINARY_DIR}/consumer-test/host
    -DGENERATOR=${CMAKE_GENERATOR}
    -DCXX=${CMAKE_CXX_COMPILER}
    "-DHOST_FLAGS=-DQUENOR_HOST_OWN_FLAG -O1"
    -P ${CMAKE_CURRENT_LIST_DIR}/RunHostTest.cmake)
set_tests_properties(host_subdirectory PROPERTIES TIMEOUT 300)
