# Script of the test "install_consumer" (see QuenorConsumerTest.cmake).
file(REMOVE_RECURSE "${PREFIX}" "${CONSUMER_BUILD}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${QUENOR_BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${PREFIX} failed")
endif()

string(REPLACE "," ";" ABSENT "${ABSENT}")
foreach(h IN LISTS ABSENT)
  if(EXISTS "${PREFIX}/include/quenor/${h}")
    message(FATAL_ERROR "the private header ${h} was installed")
  endif()
endforeach()
file(GLOB _top RELATIVE "${PREFIX}/include" "${PREFIX}/include/*")
if(NOT _top STREQUAL "quenor")
  message(FATAL_ERROR "the headers must lie in include/quenor/ only, found: ${_top}")
endif()

file(GLOB_RECURSE config "${PREFIX}/*/quenorConfig.cmake")
list(LENGTH config n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one quenorConfig.cmake under ${PREFIX}, found: ${config}")
endif()
get_filename_component(quenor_dir "${config}" DIRECTORY)

# A debug build, as a host's own development build is.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${CONSUMER_SRC}" -B "${CONSUMER_BUILD}" -G "${GENERATOR}"
                  -DCMAKE_BUILD_TYPE=Debug
                  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
                  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
                  "-Dquenor_DIR=${quenor_dir}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${CONSUMER_BUILD}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the consumer failed")
endif()
foreach(program consumer eigen_host)
  execute_process(COMMAND "${CONSUMER_BUILD}/${program}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host program ${program} failed (${rc})")
  endif()
endforeach()
