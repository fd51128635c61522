# The test "install_consumer": installs this build into a scratch prefix, checks that no internal header
# is there, then configures, builds and runs the host project of cmake/consumer/ against it.
set(_prefix "${CMAKE_BINARY_DIR}/consumer-test/prefix")
set(_build "${CMAKE_BINARY_DIR}/consumer-test/build")
set(_absent "")
foreach(h IN LISTS QUENOR_INTERNAL_HEADERS)
  if(NOT h IN_LIST QUENOR_INTERNAL_HEADERS_INSTALLED)
    list(APPEND _absent "${h}")
  endif()
endforeach()
string(REPLACE ";" "," _absent "${_absent}")
add_test(NAME install_consumer
  COMMAND ${CMAKE_COMMAND}
    -DQUENOR_BUILD_DIR=${CMAKE_BINARY_DIR}
    -DPREFIX=${_prefix}
    -DCONSUMER_SRC=${CMAKE_CURRENT_LIST_DIR}/consumer
    -DCONSUMER_BUILD=${_build}
    -DGENERATOR=${CMAKE_GENERATOR}
    -DCXX=${CMAKE_CXX_COMPILER}
    -DCXX_FLAGS=${CMAKE_CXX_FLAGS}
    -DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}
    -DABSENT=${_absent}
    -P ${CMAKE_CURRENT_LIST_DIR}/RunConsumerTest.cmake)
set_tests_properties(install_consumer PROPERTIES TIMEOUT 300)
