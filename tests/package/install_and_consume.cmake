# cmake -P script run by CTest; the -D variables come from CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)

set(prefix "${VORN_WORK_DIR}/prefix")
file(REMOVE_RECURSE "${VORN_WORK_DIR}")
file(MAKE_DIRECTORY "${VORN_WORK_DIR}")

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# Consumers of a sanitized library must be sanitized too, or they do not link.
set(sanitize_flags "")
if(VORN_SANITIZE)
  set(sanitize_flags "-fsanitize=${VORN_SANITIZE}")
endif()

# --- install ---------------------------------------------------------------
set(config_args "")
if(VORN_CONFIG)
  set(config_args --config "${VORN_CONFIG}")
endif()
run_step("cmake --install" ${CMAKE_COMMAND} --install "${VORN_BUILD_DIR}" --prefix "${prefix}" ${config_args})

set(libdir "${prefix}/${VORN_LIBDIR}")
set(library "${libdir}/libvorn_parameterization.so")
foreach(file
    "${prefix}/${VORN_INCLUDEDIR}/vorn_parameterization.h"
    "${prefix}/${VORN_INCLUDEDIR}/vorn_parameterization.hpp"
    "${library}"
    "${library}.${VORN_SOVERSION}"
    "${library}.${VORN_VERSION}"
    "${libdir}/cmake/vorn_parameterization/vorn_parameterizationConfig.cmake"
    "${libdir}/cmake/vorn_parameterization/vorn_parameterizationConfigVersion.cmake"
    "${prefix}/${VORN_PKGCONFIGDIR}/vorn_parameterization.pc"
    "${prefix}/${VORN_PKGCONFIGDIR}/vorn_parameterization-cpp.pc")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The development link and the SONAME link both lead to the versioned file.
foreach(link "${library}" "${library}.${VORN_SOVERSION}")
  if(NOT IS_SYMLINK "${link}")
    message(FATAL_ERROR "expected a symbolic link: ${link}")
  endif()
endforeach()
find_program(readelf NAMES readelf)
if(readelf)
  run_step("readelf" ${readelf} -d "${library}.${VORN_VERSION}")
  if(NOT step_output MATCHES "SONAME[^\n]*\\[libvorn_parameterization\\.so\\.${VORN_SOVERSION}\\]")
    message(FATAL_ERROR "SONAME is not libvorn_parameterization.so.${VORN_SOVERSION}:\n${step_output}")
  endif()
endif()

# --- the installed tool runs from its prefix (relative RPATH) --------------
if(VORN_HAS_TOOL)
  run_step("installed vorn" "${prefix}/${VORN_BINDIR}/vorn" coefficients 1.5 0 0.75 --format csv)
  if(NOT step_output STREQUAL "a2,z_shift\n0.25,0\n")
    message(FATAL_ERROR "installed vorn printed:\n${step_output}")
  endif()
endif()

# Configures, builds and runs the CMake consumer project in
# ${VORN_CONSUMER_DIR}/<project> against the installed prefix, with the
# language's compiler and flags given as further arguments.
function(run_cmake_consumer project)
  set(build "${VORN_WORK_DIR}/${project}")
  run_step("configuring the ${project} consumer"
    ${CMAKE_COMMAND} -S "${VORN_CONSUMER_DIR}/${project}" -B "${build}"
      -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_PREFIX_PATH=${prefix}"
      "-DCMAKE_EXE_LINKER_FLAGS=${sanitize_flags}"
      "-DVORN_EXPECTED_PREFIX=${prefix}"
      ${ARGN})
  run_step("building the ${project} consumer" ${CMAKE_COMMAND} --build "${build}")
  run_step("running the ${project} consumer" "${build}/consumer")
  message(STATUS "${project} consumer: ${step_output}")
endfunction()

# --- consumer through find_package ----------------------------------------
run_cmake_consumer(find_package
  "-DCMAKE_CXX_COMPILER=${VORN_CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${sanitize_flags}"
  "-DVORN_EXPECTED_VERSION=${VORN_VERSION}")

# --- C++17 consumers: the C interface keeps their standard, ::cpp brings 20
run_cmake_consumer(find_package_cxx17 "-DCMAKE_CXX_COMPILER=${VORN_CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${sanitize_flags}")
run_step("running the C++ core API consumer at C++17" "${VORN_WORK_DIR}/find_package_cxx17/cpp_consumer")
message(STATUS "find_package_cxx17 cpp_consumer: ${step_output}")

# --- the licence: installed with the documentation, named in every package file
if(EXISTS "${VORN_SOURCE_DIR}/LICENSE")
  file(READ "${VORN_SOURCE_DIR}/LICENSE" license_text)
  set(installed_license "${prefix}/${VORN_DOCDIR}/LICENSE")
  if(NOT EXISTS "${installed_license}")
    message(FATAL_ERROR "LICENSE is not installed as ${installed_license}")
  endif()
  file(READ "${installed_license}" installed_text)
  if(NOT installed_text STREQUAL license_text)
    message(FATAL_ERROR "${installed_license} differs from the source's LICENSE")
  endif()
endif()
file(GLOB pc_files "${prefix}/${VORN_PKGCONFIGDIR}/vorn_parameterization*.pc")
foreach(pc IN LISTS pc_files)
  file(STRINGS "${pc}" license_line REGEX "^# License: BSD-3-Clause")
  if(NOT license_line)
    message(FATAL_ERROR "${pc} does not name its licence (# License: BSD-3-Clause)")
  endif()
endforeach()

# --- consumer through pkg-config ------------------------------------------
if(NOT VORN_PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found; install pkg-config to run this test")
endif()
set(ENV{PKG_CONFIG_PATH} "${prefix}/${VORN_PKGCONFIGDIR}")
run_step("pkg-config --modversion" ${VORN_PKG_CONFIG} --modversion vorn_parameterization)
string(STRIP "${step_output}" modversion)
if(NOT modversion STREQUAL VORN_VERSION)
  message(FATAL_ERROR "pkg-config reports version ${modversion}, expected ${VORN_VERSION}")
endif()
run_step("pkg-config --cflags" ${VORN_PKG_CONFIG} --cflags vorn_parameterization)
separate_arguments(cflags UNIX_COMMAND "${step_output}")
run_step("pkg-config --libs" ${VORN_PKG_CONFIG} --libs vorn_parameterization)
separate_arguments(libs UNIX_COMMAND "${step_output}")
run_step("pkg-config --variable=libdir" ${VORN_PKG_CONFIG} --variable=libdir vorn_parameterization)
string(STRIP "${step_output}" pc_libdir)

set(pc_exe "${VORN_WORK_DIR}/pkg_config_consumer")
separate_arguments(sanitize_list UNIX_COMMAND "${sanitize_flags}")
run_step("compiling the pkg-config consumer"
  ${VORN_C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${sanitize_list} ${cflags}
    "${VORN_CONSUMER_DIR}/pkg_config/consumer.c" -o "${pc_exe}" ${libs})
run_step("running the pkg-config consumer"
  ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${pc_libdir}" "${pc_exe}")
message(STATUS "pkg-config consumer: ${step_output}")

# --- C++ consumer through pkg-config (vorn_parameterization-cpp) ----------
# The compiler's default standard (gnu++17 for g++ 12) cannot compile the
# core API header: the C++20 must come from the .pc file.
run_step("pkg-config --cflags --libs vorn_parameterization-cpp"
  ${VORN_PKG_CONFIG} --cflags --libs vorn_parameterization-cpp)
separate_arguments(cpp_flags UNIX_COMMAND "${step_output}")
if(NOT "-std=c++20" IN_LIST cpp_flags)
  message(FATAL_ERROR "vorn_parameterization-cpp.pc does not carry -std=c++20: ${step_output}")
endif()
set(cpp_exe "${VORN_WORK_DIR}/pkg_config_cpp_consumer")
run_step("compiling the C++ pkg-config consumer"
  ${VORN_CXX_COMPILER} -Wall -Wextra -Wpedantic -Werror ${sanitize_list} ${cpp_flags}
    "${VORN_CONSUMER_DIR}/pkg_config/consumer.cpp" -o "${cpp_exe}" ${cpp_flags})
run_step("running the C++ pkg-config consumer"
  ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${pc_libdir}" "${cpp_exe}")
message(STATUS "C++ pkg-config consumer: ${step_output}")

# --- Fortran consumer through find_package(... COMPONENTS Fortran) --------
if(VORN_Fortran_COMPILER)
  # First through pkg-config (vorn_parameterization_fortran): module
  # directory, the module's library and the C library after it.
  run_step("pkg-config --cflags --libs vorn_parameterization_fortran"
    ${VORN_PKG_CONFIG} --cflags --libs vorn_parameterization_fortran)
  separate_arguments(fortran_flags UNIX_COMMAND "${step_output}")
  set(fortran_pc_exe "${VORN_WORK_DIR}/pkg_config_fortran_consumer")
  run_step("compiling the Fortran pkg-config consumer"
    ${VORN_Fortran_COMPILER} ${sanitize_list} "${VORN_CONSUMER_DIR}/find_package_fortran/main.f90"
      -o "${fortran_pc_exe}" ${fortran_flags})
  run_step("running the Fortran pkg-config consumer"
    ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${pc_libdir}" "${fortran_pc_exe}")
  message(STATUS "Fortran pkg-config consumer: ${step_output}")

  run_cmake_consumer(find_package_fortran
    "-DCMAKE_Fortran_COMPILER=${VORN_Fortran_COMPILER}"
    "-DCMAKE_Fortran_FLAGS=${sanitize_flags}")
  set(ff_build "${VORN_WORK_DIR}/find_package_fortran")

  # Without the component installed, find_package(COMPONENTS Fortran) says why
  # and fails, while a plain find_package still succeeds.
  file(REMOVE "${libdir}/cmake/vorn_parameterization/vorn_parameterizationFortranTargets.cmake")
  file(GLOB leftovers "${libdir}/cmake/vorn_parameterization/vorn_parameterizationFortranTargets-*.cmake")
  if(leftovers)
    file(REMOVE ${leftovers})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${VORN_CONSUMER_DIR}/find_package_fortran"
      -B "${ff_build}-missing" "-DCMAKE_PREFIX_PATH=${prefix}"
      "-DCMAKE_Fortran_COMPILER=${VORN_Fortran_COMPILER}" "-DVORN_EXPECTED_PREFIX=${prefix}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "Fortran module was not installed")
    message(FATAL_ERROR "a missing Fortran component was not reported (${rc}):\n${out}\n${err}")
  endif()
endif()
