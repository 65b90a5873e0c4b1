program shape
  use, intrinsic :: iso_c_binding, only: c_double, c_int
  use vorn_parameterization
  implicit none
  real(c_double) :: params(3) = [2.2_c_double, 0.1_c_double, 0.35_c_double]
  real(c_double) :: r(7), z_shift
  integer(c_int) :: status
  character(len=256) :: message

  call vorn_radius_grid_s(params, r, z_shift, status, message)
  if (status /= 0) stop trim(message)
  print '(a, f9.6)', 'z_shift = ', z_shift
  print '(7f9.5)', r
end program shape
