! Uses the installed module: the unit sphere's radius grid and the version.
program consumer
  use, intrinsic :: iso_c_binding, only: c_double, c_int
  use vorn_parameterization
  implicit none
  real(c_double) :: r(5), z_shift
  integer(c_int) :: status
  character(len=256) :: message

  call vorn_radius_grid_s([1.0_c_double], r, z_shift, status, message)
  if (status /= VORN_STATUS_OK) stop 1
  if (any(abs(r - 1.0_c_double) > 1.0e-12_c_double) .or. z_shift /= 0.0_c_double) stop 2
  print '(a, a)', 'ok (Fortran module, library ', trim(vorn_library_version_text()) // ')'
end program consumer
