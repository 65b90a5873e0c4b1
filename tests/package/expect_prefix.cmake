# Included by the consumer projects: a stray copy elsewhere on the system
# must not stand in for the package under test in VORN_EXPECTED_PREFIX.
cmake_path(IS_PREFIX VORN_EXPECTED_PREFIX "${vorn_parameterization_DIR}" NORMALIZE from_expected)
if(NOT from_expected)
  message(FATAL_ERROR "found ${vorn_parameterization_DIR}, not the package under ${VORN_EXPECTED_PREFIX}")
endif()
