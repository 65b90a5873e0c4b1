# Install rules: the shared library with its SONAME links, both public headers,
# the surface-analysis library libvorn_surface with its two headers,
# a relocatable CMake package (find_package(vorn_parameterization) gives the
# targets vorn_parameterization::vorn_parameterization, the C interface, and
# vorn_parameterization::cpp, the C++ core API with its C++20 requirement;
# COMPONENTS Fortran adds vorn_parameterization::fortran), pkg-config files for
# C (vorn_parameterization.pc), C++ (vorn_parameterization-cpp.pc) and Fortran
# (vorn_parameterization_fortran.pc), the licence and the vorn command-line
# tool.
include(CMakePackageConfigHelpers)

# The licence, named in the package files too (the pkg-config format has no
# field for it: a comment line; the CMake package sets a variable).
set(VORN_LICENSE "BSD-3-Clause")
# OPTIONAL: a tree configured with the file and installed without it still installs.
if(EXISTS "${PROJECT_SOURCE_DIR}/LICENSE")
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime OPTIONAL)
endif()

# The places find_package() and pkg-config search below a prefix by default
# (tests/package checks the same paths).
set(VORN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vorn_parameterization")
set(VORN_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# libvorn_micro (shell and pairing corrections, src/vorn_micro_mod/) beside
# the shape library, in the same package: find_package(vorn_parameterization)
# also gives vorn_parameterization::vorn_micro.  Eigen is header-only and private.
# As for the shape library, the C targets vorn_surface and vorn_micro impose
# no language standard; vorn_surface_cpp and vorn_micro_cpp add the C++20 of
# their C++ APIs.
install(TARGETS vorn_parameterization vorn_parameterization_cpp vorn_surface vorn_surface_cpp
                vorn_micro vorn_micro_cpp
  EXPORT vorn_parameterizationTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES
    ${PROJECT_SOURCE_DIR}/include/vorn_parameterization.h
    ${PROJECT_SOURCE_DIR}/include/vorn_parameterization.hpp
    ${PROJECT_SOURCE_DIR}/include/vorn_surface.h
    ${PROJECT_SOURCE_DIR}/include/vorn_surface.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

install(FILES
    ${PROJECT_SOURCE_DIR}/include/vorn_micro.h
    ${PROJECT_SOURCE_DIR}/include/vorn_micro.hpp
    ${PROJECT_SOURCE_DIR}/include/vorn_micro_corrections.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

# CMake package.  The exported targets file locates itself, so the package
# keeps working when the whole prefix is moved or installed with --prefix.
install(EXPORT vorn_parameterizationTargets
  NAMESPACE vorn_parameterization::
  FILE vorn_parameterizationTargets.cmake
  DESTINATION ${VORN_INSTALL_CMAKEDIR}
  COMPONENT development)

# Recorded in the package config: a module file is only readable by the
# compiler (and major version) that wrote it.
if(NOT TARGET vorn_parameterization_fortran)
  set(VORN_FORTRAN_COMPILER_ID "")
  set(VORN_FORTRAN_COMPILER_VERSION "")
endif()
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/vorn_parameterizationConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorn_parameterizationConfig.cmake
  INSTALL_DESTINATION ${VORN_INSTALL_CMAKEDIR})
# The C ABI only changes with the major version (it is also the SOVERSION).
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/vorn_parameterizationConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/vorn_parameterizationConfig.cmake
    ${PROJECT_BINARY_DIR}/vorn_parameterizationConfigVersion.cmake
  DESTINATION ${VORN_INSTALL_CMAKEDIR}
  COMPONENT development)

# pkg-config file.  Its prefix is derived from the file's own location
# (${pcfiledir}), so an install with `cmake --install --prefix DIR` or DESTDIR
# is found correctly; absolute install directories are written as given.
if(IS_ABSOLUTE "${VORN_INSTALL_PKGCONFIGDIR}")
  set(VORN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH vorn_pc_to_prefix "/prefix/${VORN_INSTALL_PKGCONFIGDIR}" "/prefix")
  string(REGEX REPLACE "/$" "" vorn_pc_to_prefix "${vorn_pc_to_prefix}")
  set(VORN_PC_PREFIX "\${pcfiledir}/${vorn_pc_to_prefix}")
endif()
# A directory as a pkg-config variable: an absolute install directory as
# given, a relative one below ${prefix}.
function(vorn_pc_directory out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
# NAME.pc from cmake/NAME.pc.in, installed with the install component given.
function(vorn_install_pc name component)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${VORN_INSTALL_PKGCONFIGDIR} COMPONENT ${component})
endfunction()
vorn_pc_directory(VORN_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
vorn_pc_directory(VORN_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
vorn_install_pc(vorn_parameterization development)

if(TARGET vorn)
  install(TARGETS vorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

# C++ consumers: the core API header needs C++20 (std::span), which a
# compiler's default standard may not be.  A separate .pc file carries it, so
# that C consumers of vorn_parameterization.pc get no C++ flag.
vorn_install_pc(vorn_parameterization-cpp development)

# The Fortran module: CMake component Fortran, install component fortran.
#   find_package(vorn_parameterization 1 REQUIRED COMPONENTS Fortran)
#   target_link_libraries(app PRIVATE vorn_parameterization::fortran)
# The static library of the module's code (it links the C library) and the
# .mod file, in a directory named after the compiler that wrote it.
if(TARGET vorn_parameterization_fortran)
  install(TARGETS vorn_parameterization_fortran
    EXPORT vorn_parameterizationFortranTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT fortran)
  install(FILES ${PROJECT_BINARY_DIR}/bindings/fortran/modules/vorn_parameterization.mod
    DESTINATION ${VORN_INSTALL_FORTRAN_MODULEDIR}
    COMPONENT fortran)
  install(EXPORT vorn_parameterizationFortranTargets
    NAMESPACE vorn_parameterization::
    FILE vorn_parameterizationFortranTargets.cmake
    DESTINATION ${VORN_INSTALL_CMAKEDIR}
    COMPONENT fortran)
  # pkg-config for Fortran builds outside CMake: the module directory on the
  # include path, the module's library before the C library it calls.
  vorn_pc_directory(VORN_PC_FMODDIR "${VORN_INSTALL_FORTRAN_MODULEDIR}")
  vorn_install_pc(vorn_parameterization_fortran fortran)
endif()
