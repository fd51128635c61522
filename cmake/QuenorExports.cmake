# What the shared library exports: its public interface only (cmake/quenor.map). Hidden by default: every
# symbol outside the library's own namespaces (Quenor*, Host) is local, so the template instances of
# Eigen and of the standard library that the library made for itself stay its own. A host that uses Eigen
# with other settings (a debug build with Eigen's 32-byte alignment, as any AVX build has) otherwise gets
# its instances and the library's mixed in one process, each side calling code built for the other's
# layout. The interface is whole namespaces rather than marked declarations so that a class added to the
# engine or the facade is exported without further ado.
include(CheckLinkerFlag)
get_target_property(_quenor_type quenor TYPE)
if(_quenor_type STREQUAL "SHARED_LIBRARY")
  set(_quenor_map "${CMAKE_CURRENT_LIST_DIR}/quenor.map")
  check_linker_flag(CXX "-Wl,--version-script=${_quenor_map}" QUENOR_HAVE_VERSION_SCRIPT)
  if(QUENOR_HAVE_VERSION_SCRIPT)
    target_link_options(quenor PRIVATE "-Wl,--version-script=${_quenor_map}")
    set_property(TARGET quenor APPEND PROPERTY LINK_DEPENDS "${_quenor_map}")
  else()
    message(WARNING "The linker takes no version script: libquenor exports every symbol")
  endif()
endif()
