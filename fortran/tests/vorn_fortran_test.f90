!> Test of the Fortran bindings: the raw bind(C) interfaces and the wrappers.
!> Prints "N passed, N failed" and stops with exit code 1 on any failure.
program vorn_fortran_test
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_int, c_null_char
  use, intrinsic :: ieee_arithmetic, only: ieee_quiet_nan, ieee_value
  use vorn_parameterization
  implicit none

  real(c_double), parameter :: sentinel = -12345.0_c_double
  real(c_double), parameter :: pi = 3.141592653589793_c_double
  integer :: passed = 0, failed = 0

  call test_raw_interfaces()
  call test_coefficients()
  call test_rho_profile()
  call test_radius_at()
  call test_shape()
  call test_neck()
  call test_radius_grid()
  call test_radius_grid_batch()
  call test_observables()
  call test_energy()
  call test_inertia()
  call test_string_conversion()
  call test_version()

  print '(i0, a, i0, a)', passed, ' passed, ', failed, ' failed'
  if (failed /= 0) error stop 1

contains

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    if (ok) then
      passed = passed + 1
    else
      failed = failed + 1
      print '(a, a)', 'FAILED: ', what
    end if
  end subroutine check

  logical function near(a, b, tol)
    real(c_double), intent(in) :: a, b, tol
    near = abs(a - b) <= tol
  end function near

  logical function same(a, b)
    real(c_double), intent(in) :: a, b
    same = .not. (a < b .or. a > b)
  end function same

  subroutine test_raw_interfaces()
    real(c_double) :: sphere(1), z(4), rho(4), drho(4), r(6), thetas(5), dr(6)
    real(c_double) :: zs, r0, rpi, zn, rn
    character(kind=c_char) :: msg(40)
    integer(c_int) :: st, found
    integer :: i

    sphere = 1.0_c_double
    call check(same(vorn_a2(sphere, 1_c_int), 0.0_c_double), 'raw vorn_a2 sphere')
    call check(same(vorn_z_shift(sphere, 1_c_int), 0.0_c_double), 'raw vorn_z_shift sphere')

    z = sentinel; rho = sentinel; drho = sentinel
    msg = 'x'
    st = vorn_compute_rho_profile(sphere, 1_c_int, 3_c_int, z, rho, drho, &
                                  size(msg, kind=c_int), msg)
    call check(st == VORN_STATUS_OK, 'raw rho_profile status')
    call check(same(z(1), -1.0_c_double) .and. same(z(2), 0.0_c_double) .and. &
               same(z(3), 1.0_c_double), 'raw rho_profile z')
    call check(same(rho(1), 0.0_c_double) .and. same(rho(2), 1.0_c_double) .and. &
               same(rho(3), 0.0_c_double), 'raw rho_profile rho')
    call check(same(z(4), sentinel) .and. same(rho(4), sentinel) .and. same(drho(4), sentinel), &
               'raw rho_profile element beyond n_z untouched')
    call check(msg(1) == c_null_char .and. all(msg(2:) == 'x'), &
               'raw rho_profile empty message, rest untouched')

    msg = 'x'
    st = vorn_compute_rho_profile(sphere, 1_c_int, 1_c_int, z, rho, drho, 9_c_int, msg)
    call check(st == VORN_STATUS_BAD_COUNT, 'raw rho_profile n_z=1 status 5')
    call check(all(msg(1:8) == ['n', '_', 'z', ' ', 'm', 'u', 's', 't']) .and. &
               msg(9) == c_null_char .and. all(msg(10:) == 'x'), 'raw message cut to msg_len - 1')

    thetas = [(real(i - 1, c_double) * pi / 4.0_c_double, i = 1, 5)]
    r = sentinel; dr = sentinel
    st = vorn_compute_radius_and_derivative_at_thetas(sphere, 1_c_int, thetas, 5_c_int, r, dr, &
                                                      0.0_c_double)
    call check(st == VORN_STATUS_OK, 'raw radius_at status')
    call check(all(abs(r(1:5) - 1.0_c_double) <= 1.0e-12_c_double), 'raw radius_at sphere r = 1')
    call check(same(r(6), sentinel) .and. same(dr(6), sentinel), 'raw radius_at beyond count')
    st = vorn_compute_radius_and_derivative_at_thetas(sphere, 1_c_int, thetas, 0_c_int, r, dr, &
                                                      0.0_c_double)
    call check(st == VORN_STATUS_BAD_COUNT, 'raw radius_at n_thetas = 0')

    msg = 'x'
    st = vorn_compute_shape(sphere, 1_c_int, 101_c_int, zs, r0, rpi, size(msg, kind=c_int), msg)
    call check(st == VORN_STATUS_OK .and. same(zs, 0.0_c_double) .and. same(r0, 1.0_c_double) &
               .and. same(rpi, 1.0_c_double), 'raw shape sphere')

    st = vorn_compute_neck([2.0_c_double, 0.0_c_double, 0.6_c_double], 3_c_int, zn, rn, found)
    call check(st == VORN_STATUS_OK .and. found == 1_c_int, 'raw neck found')
    call check(near(zn, 0.0_c_double, 1.0e-12_c_double) .and. &
               near(rn, sqrt(0.1_c_double), 1.0e-12_c_double), 'raw neck value')

    r = sentinel
    msg = 'x'
    st = vorn_compute_radius_grid(sphere, 1_c_int, 5_c_int, r, zs, size(msg, kind=c_int), msg)
    call check(st == VORN_STATUS_OK .and. same(zs, 0.0_c_double), 'raw radius_grid status')
    call check(all(abs(r(1:5) - 1.0_c_double) <= 1.0e-12_c_double) .and. same(r(6), sentinel), &
               'raw radius_grid values')
  end subroutine test_raw_interfaces

  subroutine test_coefficients()
    real(c_double) :: empty(0)
    call check(same(vorn_a2_f([1.0_c_double]), 0.0_c_double), 'a2 sphere')
    call check(same(vorn_a2_f([1.5_c_double, 0.0_c_double, 0.75_c_double]), 0.25_c_double), &
               'a2 = 0.25')
    call check(same(vorn_a2_f(empty), 0.0_c_double), 'a2 empty')
    call check(same(vorn_z_shift_f([1.0_c_double, 0.25_c_double]), &
                    0.25_c_double * 0.477464829275686_c_double), 'z_shift (1, 0.25)')
    call check(same(vorn_z_shift_f(empty), 0.0_c_double), 'z_shift empty')
  end subroutine test_coefficients

  subroutine test_rho_profile()
    real(c_double) :: z(3), rho(3), drho(3), big(9), short(2)
    real(c_double) :: one(1), r1(1), d1(1)
    character(len=64) :: message
    character(len=8) :: short_message
    integer(c_int) :: status

    call vorn_rho_profile_s([1.0_c_double], z, rho, drho, status, message)
    call check(status == VORN_STATUS_OK, 'rho_profile status')
    call check(same(z(1), -1.0_c_double) .and. same(z(2), 0.0_c_double) .and. &
               same(z(3), 1.0_c_double), 'rho_profile z = (-1, 0, 1)')
    call check(same(rho(1), 0.0_c_double) .and. same(rho(2), 1.0_c_double) .and. &
               same(rho(3), 0.0_c_double), 'rho_profile rho = (0, 1, 0)')
    call check(all(abs(drho) <= 0.0_c_double), 'rho_profile drho_dz = 0')
    call check(message == ' ', 'rho_profile empty message is blank')

    ! Non-contiguous sections: copied in and out by the compiler.
    big = sentinel
    call vorn_rho_profile_s([1.0_c_double], big(1:9:3), big(2:9:3), big(3:9:3), status)
    call check(status == VORN_STATUS_OK .and. same(big(1), -1.0_c_double) .and. &
               same(big(4), 0.0_c_double) .and. same(big(7), 1.0_c_double) .and. &
               same(big(5), 1.0_c_double), 'rho_profile strided sections')

    call vorn_rho_profile_s([1.0_c_double], one, r1, d1, status, message)
    call check(status == VORN_STATUS_BAD_COUNT, 'rho_profile n_z = 1 status 5')
    call check(message == 'n_z must be >= 2', 'rho_profile n_z = 1 message')
    call check(same(one(1), 0.0_c_double), 'rho_profile n_z = 1 zeroed')

    call vorn_rho_profile_s([1.0_c_double], one, r1, d1, status, short_message)
    call check(short_message == 'n_z must', 'message cut to len(message)')

    call vorn_rho_profile_s([real(c_double) ::], z, rho, drho, status, message)
    call check(status == VORN_STATUS_INVALID_PARAMS .and. message == 'Empty parameter array', &
               'rho_profile empty params')
    call vorn_rho_profile_s([1.0e-10_c_double], z, rho, drho, status, message)
    call check(status == VORN_STATUS_INVALID_PARAMS .and. &
               message == 'Elongation c must be positive', 'rho_profile c = 1e-10')

    call vorn_rho_profile_s([1.0_c_double], z, short, drho, status, message)
    call check(status == VORN_STATUS_SIZE_MISMATCH, 'rho_profile size mismatch')
  end subroutine test_rho_profile

  subroutine test_radius_at()
    real(c_double) :: thetas(4), r(4), dr(4), empty(0), r0(0), d0(0), r3(3)
    integer(c_int) :: status

    thetas = [0.0_c_double, pi / 2.0_c_double, 0.7_c_double, pi]
    call vorn_radius_at_s([2.0_c_double], thetas, 0.0_c_double, r, dr, status)
    call check(status == VORN_STATUS_OK, 'radius_at status')
    call check(same(r(1), 2.0_c_double) .and. same(r(4), 2.0_c_double), 'radius_at poles')
    call check(near(r(2), 1.0_c_double / sqrt(2.0_c_double), 1.0e-12_c_double), &
               'radius_at equator 1/sqrt(2)')
    call check(near(r(3), 1.0_c_double / sqrt(2.0_c_double * sin(0.7_c_double)**2 + &
                                              cos(0.7_c_double)**2 / 4.0_c_double), &
                    1.0e-12_c_double), 'radius_at spheroid formula')

    call vorn_radius_at_s([2.0_c_double], [0.0_c_double, pi], -3.0_c_double, r(1:2), dr(1:2), &
                          status)
    call check(same(r(1), -1.0_c_double) .and. same(r(2), 5.0_c_double), 'radius_at z_shift')

    call vorn_radius_at_s([1.0_c_double], empty, 0.0_c_double, r0, d0, status)
    call check(status == VORN_STATUS_BAD_COUNT, 'radius_at no angles status 5')

    call vorn_radius_at_s([1.0_c_double], thetas, 0.0_c_double, r3, dr, status)
    call check(status == VORN_STATUS_SIZE_MISMATCH, 'radius_at size mismatch')
  end subroutine test_radius_at

  subroutine test_shape()
    real(c_double) :: zs, r0, rpi
    character(len=80) :: message
    integer(c_int) :: status

    call vorn_shape_s([1.0_c_double], 101, zs, r0, rpi, status, message)
    call check(status == VORN_STATUS_OK .and. message == ' ', 'shape sphere status')
    call check(same(zs, 0.0_c_double) .and. same(r0, 1.0_c_double) .and. &
               same(rpi, 1.0_c_double), 'shape sphere values')

    call vorn_shape_s([1.5_c_double, 0.1_c_double, 0.2_c_double], 201, zs, r0, rpi, status)
    call check(status == VORN_STATUS_OK .and. same(r0, zs + 1.5_c_double) .and. &
               same(rpi, abs(zs - 1.5_c_double)), 'shape tip distances')

    call vorn_shape_s([1.0_c_double], 1, zs, r0, rpi, status, message)
    call check(status == VORN_STATUS_BAD_COUNT .and. message == 'n_rho_grid must be >= 2', &
               'shape n_rho_grid = 1')
    call check(same(zs, 0.0_c_double) .and. same(r0, 0.0_c_double) .and. &
               same(rpi, 0.0_c_double), 'shape failure zeroes outputs')

    call vorn_shape_s([0.0_c_double], 11, zs, r0, rpi, status, message)
    call check(status == VORN_STATUS_INVALID_PARAMS .and. &
               message == 'Elongation c must be positive, got:   0.0000E+00', &
               'shape c = 0 message')

    call vorn_shape_s([1.0_c_double, 0.0_c_double, 1.5_c_double], 2, zs, r0, rpi, status, &
                      message)
    call check(status == VORN_STATUS_BEAK .and. &
               message(1:45) == 'Shape too close to beak singularity: f_min = ', 'shape beak')
  end subroutine test_shape

  subroutine test_neck()
    real(c_double) :: zn, rn
    logical :: found
    integer(c_int) :: status

    call vorn_neck_s([2.0_c_double, 0.0_c_double, 0.6_c_double], zn, rn, found, status)
    call check(status == VORN_STATUS_OK .and. found, 'neck found')
    call check(near(zn, 0.0_c_double, 1.0e-12_c_double), 'neck at z = 0')
    call check(near(rn, sqrt(0.1_c_double), 1.0e-12_c_double), 'neck radius sqrt(0.1)')

    call vorn_neck_s([1.0_c_double], zn, rn, found, status)
    call check(status == VORN_STATUS_OK .and. .not. found .and. same(zn, 0.0_c_double) .and. &
               same(rn, 0.0_c_double), 'sphere has no neck')

    call vorn_neck_s([real(c_double) ::], zn, rn, found, status)
    call check(status == VORN_STATUS_INVALID_PARAMS .and. .not. found, 'neck empty params')
  end subroutine test_neck

  subroutine test_radius_grid_batch()
    ! Columns are shapes: valid, a beak, an unusable c = 0.
    real(c_double) :: params(3, 3), r(7, 3), zs(3), r_one(7), zs_one, r_fast(7, 3), zs_fast(3)
    integer(c_int) :: status(3), status_one, status_fast(3), bad(2)
    integer :: i

    params(:, 1) = [1.8_c_double, 0.08_c_double, 0.22_c_double]
    params(:, 2) = [1.0_c_double, 0.0_c_double, 0.749625_c_double]
    params(:, 3) = [0.0_c_double, 0.0_c_double, 0.0_c_double]
    call vorn_radius_grid_batch_s(params, r, zs, status)
    do i = 1, 3
      call vorn_radius_grid_s(params(:, i), r_one, zs_one, status_one)
      call check(status(i) == status_one, 'radius_grid_batch status as one shape')
      call check(.not. any(r(:, i) < r_one .or. r(:, i) > r_one) .and. same(zs(i), zs_one), &
                 'radius_grid_batch values as one shape')
    end do
    call check(all(status == [VORN_STATUS_OK, VORN_STATUS_BEAK, VORN_STATUS_INVALID_PARAMS]), &
               'radius_grid_batch statuses')
    call vorn_radius_grid_batch_s(params, r_fast, zs_fast, status_fast, fast=.true.)
    call check(all(status_fast == status) .and. .not. any(zs_fast < zs .or. zs_fast > zs), &
               'radius_grid_batch fast placement')
    call check(all(abs(r_fast(:, 1) - r(:, 1)) <= 1.0e-13_c_double * r(:, 1)), 'radius_grid_batch fast radii')
    call vorn_radius_grid_batch_s(params, r, zs, bad)
    call check(all(bad == VORN_STATUS_SIZE_MISMATCH), 'radius_grid_batch size mismatch')
  end subroutine test_radius_grid_batch

  subroutine test_radius_grid()
    real(c_double) :: r(5), theta(5), zs, r1(1), th3(3)
    character(len=64) :: message
    integer(c_int) :: status

    call vorn_radius_grid_s([1.0_c_double], r, zs, status, message, theta)
    call check(status == VORN_STATUS_OK .and. message == ' ', 'radius_grid status')
    call check(same(zs, 0.0_c_double), 'radius_grid z_shift = 0')
    call check(all(abs(r - 1.0_c_double) <= 1.0e-12_c_double), 'radius_grid r = 1')
    call check(same(r(1), 1.0_c_double) .and. same(r(5), 1.0_c_double), 'radius_grid ends exact')
    call check(same(theta(1), 0.0_c_double) .and. near(theta(5), pi, 1.0e-15_c_double) .and. &
               near(theta(3), pi / 2.0_c_double, 1.0e-15_c_double), 'radius_grid theta')

    call vorn_radius_grid_s([1.0_c_double], r1, zs, status, message)
    call check(status == VORN_STATUS_BAD_COUNT .and. message == 'n_grid must be >= 2', &
               'radius_grid n_grid = 1')
    call check(same(r1(1), 0.0_c_double) .and. same(zs, 0.0_c_double), 'radius_grid zeroed')

    call vorn_radius_grid_s([real(c_double) ::], r, zs, status, message)
    call check(status == VORN_STATUS_INVALID_PARAMS .and. message == 'Empty parameter array', &
               'radius_grid empty params')

    call vorn_radius_grid_s([1.0_c_double], r, zs, status, message, th3)
    call check(status == VORN_STATUS_SIZE_MISMATCH, 'radius_grid theta size mismatch')
  end subroutine test_radius_grid

  !> .true. when every field of obs is exactly 0.
  logical function all_zero(obs)
    type(vorn_observables_t), intent(in) :: obs
    all_zero = same(obs%volume, 0.0_c_double) .and. same(obs%z_center_of_mass, 0.0_c_double) &
      .and. all(abs(obs%q) <= 0.0_c_double) .and. obs%neck_found == 0_c_int &
      .and. same(obs%z_neck, 0.0_c_double) .and. same(obs%r_neck, 0.0_c_double) &
      .and. same(obs%volume_left, 0.0_c_double) .and. same(obs%volume_right, 0.0_c_double) &
      .and. same(obs%fraction_left, 0.0_c_double) .and. same(obs%fraction_right, 0.0_c_double) &
      .and. same(obs%mass_left, 0.0_c_double) .and. same(obs%mass_right, 0.0_c_double) &
      .and. same(obs%z_left, 0.0_c_double) .and. same(obs%z_right, 0.0_c_double) &
      .and. same(obs%r12, 0.0_c_double)
  end function all_zero

  !> Every field set to sentinel (neck_found to -7), to see the call overwrite it.
  subroutine fill_sentinel(obs)
    type(vorn_observables_t), intent(out) :: obs
    obs%volume = sentinel; obs%z_center_of_mass = sentinel; obs%q = sentinel
    obs%neck_found = -7_c_int
    obs%z_neck = sentinel; obs%r_neck = sentinel
    obs%volume_left = sentinel; obs%volume_right = sentinel
    obs%fraction_left = sentinel; obs%fraction_right = sentinel
    obs%mass_left = sentinel; obs%mass_right = sentinel
    obs%z_left = sentinel; obs%z_right = sentinel; obs%r12 = sentinel
  end subroutine fill_sentinel

  !> The spheroid's closed form (1 + 1/(2c^3))/5 [M R0**2], symmetry and the
  !> mirror sign of the c-a3 term, positions counted from 1, the refusals.
  subroutine test_inertia()
    real(c_double) :: m1(1, 1), h1(1, 1), m(3, 3), mirrored(3, 3), wrong(2, 3)
    character(len=120) :: message
    integer(c_int) :: status
    real(c_double) :: expected

    expected = 0.2_c_double * (1.0_c_double + 1.0_c_double / (2.0_c_double * 1.5_c_double**3))
    call vorn_inertia_s([1.5_c_double], [1_c_int], m1, status, message, inertia_hbar2_mev=h1)
    call check(status == VORN_STATUS_OK .and. message == ' ', 'inertia spheroid status')
    call check(near(m1(1, 1), expected, 1.0e-14_c_double), 'inertia spheroid closed form')
    call check(h1(1, 1) > 60.0_c_double * m1(1, 1), 'inertia in hbar^2/MeV')

    call vorn_inertia_s([1.6_c_double, 0.1_c_double, 0.3_c_double], [1_c_int, 2_c_int, 3_c_int], m, status)
    call vorn_inertia_s([1.6_c_double, -0.1_c_double, 0.3_c_double], [1_c_int, 2_c_int, 3_c_int], &
                        mirrored, status)
    call check(status == VORN_STATUS_OK .and. same(m(1, 2), m(2, 1)) .and. same(m(2, 3), m(3, 2)), &
               'inertia symmetric')
    call check(near(mirrored(1, 2), -m(1, 2), 1.0e-13_c_double) .and. &
               near(mirrored(1, 3), m(1, 3), 1.0e-13_c_double), 'inertia mirror signs')

    call vorn_inertia_s([1.6_c_double, 0.1_c_double], [1_c_int, 3_c_int], m(1:2, 1:2), status, message)
    call check(status == VORN_STATUS_INVALID_PARAMS .and. all(abs(m(1:2, 1:2)) <= 0.0_c_double), &
               'inertia refuses a position outside params')
    call vorn_inertia_s([1.6_c_double, 0.1_c_double, 0.3_c_double], [1_c_int, 2_c_int], wrong, status, message)
    call check(status == VORN_STATUS_SIZE_MISMATCH, 'inertia size mismatch')
  end subroutine test_inertia

  subroutine test_energy()
    type(vorn_energy_t) :: e
    character(len=80) :: message
    character(kind=c_char) :: msg(80)
    character(len=80) :: text
    integer(c_int) :: status
    real(c_double) :: nan

    ! The sphere: no deformation energy; the U-236 default and LSD's r0.
    call vorn_energy_s([1.0_c_double], e, status, message)
    call check(status == VORN_STATUS_OK .and. message == ' ', 'energy sphere status')
    call check(same(e%e_deformation, 0.0_c_double) .and. same(e%b_surface, 1.0_c_double), &
               'energy sphere is zero')
    call check(same(e%mass_number, 236.0_c_double) .and. same(e%r0, VORN_LSD_R0), 'energy defaults')

    ! Myers-Swiatecki, two fragments: the struct's fields after the ints.
    call vorn_energy_s([1.6_c_double, 0.05_c_double, 0.25_c_double, 0.02_c_double, &
                        0.05_c_double], e, status, message, model=VORN_MODEL_MS)
    call check(status == VORN_STATUS_OK .and. same(e%r0, VORN_MS_R0), 'energy ms status and r0')
    call check(same(e%e_curvature_sphere, 0.0_c_double), 'energy ms has no curvature term')
    call check(e%neck_found == 1_c_int .and. abs(e%heavy_side) == 1_c_int, 'energy fragments')
    call check(near(e%a_heavy + e%a_light, 236.0_c_double, 1.0e-9_c_double) .and. &
               e%a_heavy > e%a_light, 'energy heavy + light = A')
    call check(e%r12_fm > 0.0_c_double .and. e%q20 > 0.0_c_double, 'energy r12 and q20 in place')

    ! Raw interface with a NaN proton number: status 3 and zeros.
    nan = ieee_value(nan, ieee_quiet_nan)
    msg = 'x'
    status = vorn_compute_energy([1.2_c_double], 1_c_int, nan, 144.0_c_double, VORN_MODEL_LSD, &
                                 VORN_LSD_R0, e, size(msg, kind=c_int), msg)
    call check(status == VORN_STATUS_INVALID_PARAMS, 'raw energy NaN Z status 3')
    call vorn_c_to_fortran_string(msg, text)
    call check(text == 'Proton number Z must be finite and positive, got:          NaN', &
               'raw energy NaN Z message')
    call check(same(e%e_deformation, 0.0_c_double) .and. same(e%radius_fm, 0.0_c_double), &
               'raw energy zeros on failure')
  end subroutine test_energy

  subroutine test_observables()
    type(vorn_observables_t) :: obs
    character(len=64) :: message
    character(kind=c_char) :: msg(64)
    integer(c_int) :: status

    ! Unit sphere.
    call fill_sentinel(obs)
    call vorn_observables_s([1.0_c_double], obs, status, message)
    call check(status == VORN_STATUS_OK .and. message == ' ', 'observables sphere status')
    call check(near(obs%volume, 4.0_c_double * pi / 3.0_c_double, 1.0e-13_c_double), &
               'observables sphere volume 4 pi/3')
    call check(all(abs(obs%q) <= 1.0e-13_c_double), 'observables sphere q = 0')
    call check(obs%neck_found == 0_c_int, 'observables sphere has no neck')

    ! Two bulges with the neck at z = 0 (default mass number 236).
    call fill_sentinel(obs)
    call vorn_observables_s([2.0_c_double, 0.0_c_double, 0.6_c_double], obs, status, message)
    call check(status == VORN_STATUS_OK .and. message == ' ', 'observables two bulges status')
    call check(obs%neck_found == 1_c_int, 'observables two bulges neck found')
    call check(near(obs%z_neck, 0.0_c_double, 1.0e-12_c_double), 'observables z_neck = 0')
    call check(near(obs%r_neck, sqrt(0.1_c_double), 1.0e-12_c_double), &
               'observables r_neck = sqrt(0.1)')
    call check(near(obs%volume_left, obs%volume_right, 1.0e-12_c_double), &
               'observables volume_left = volume_right')
    call check(near(obs%fraction_left, 0.5_c_double, 1.0e-12_c_double), &
               'observables fraction_left = 0.5')
    call check(near(obs%mass_left, 118.0_c_double, 1.0e-9_c_double), &
               'observables mass_left = 118 (default 236)')

    ! The same with an explicit mass number.
    call vorn_observables_s([2.0_c_double, 0.0_c_double, 0.6_c_double], obs, status, &
                            mass_number=236.0_c_double)
    call check(status == VORN_STATUS_OK .and. &
               near(obs%mass_left, 118.0_c_double, 1.0e-9_c_double), &
               'observables mass_left = 118 for mass_number 236')
    call vorn_observables_s([2.0_c_double, 0.0_c_double, 0.6_c_double], obs, status, &
                            mass_number=100.0_c_double)
    call check(status == VORN_STATUS_OK .and. &
               near(obs%mass_left, 50.0_c_double, 1.0e-9_c_double), &
               'observables mass_left = 50 for mass_number 100')

    ! Raw interface: the struct and its by-value mass number.
    call fill_sentinel(obs)
    msg = 'x'
    status = vorn_compute_observables([2.0_c_double, 0.0_c_double, 0.6_c_double], 3_c_int, &
                                      236.0_c_double, obs, size(msg, kind=c_int), msg)
    call check(status == VORN_STATUS_OK .and. msg(1) == c_null_char, 'raw observables status')
    call check(obs%neck_found == 1_c_int .and. &
               near(obs%r_neck, sqrt(0.1_c_double), 1.0e-12_c_double) .and. &
               near(obs%mass_left, 118.0_c_double, 1.0e-9_c_double), 'raw observables fields')

    ! Failure: empty parameter vector.
    call fill_sentinel(obs)
    call vorn_observables_s([real(c_double) ::], obs, status, message)
    call check(status == VORN_STATUS_INVALID_PARAMS, 'observables empty params status 3')
    call check(message == 'Empty parameter array', 'observables empty params message')
    call check(all_zero(obs), 'observables failure zeroes every field')

    ! Failure: a mass number no nucleus has (0, negative, NaN).
    call check_mass_refused(0.0_c_double, 'observables mass_number 0')
    call check_mass_refused(-5.0_c_double, 'observables mass_number -5')
    call check_mass_refused(ieee_value(0.0_c_double, ieee_quiet_nan), 'observables mass_number NaN')
  end subroutine test_observables

  !> The shape is fine; the mass number alone gives status 3, its message, zeros.
  subroutine check_mass_refused(mass_number, what)
    real(c_double), intent(in) :: mass_number
    character(len=*), intent(in) :: what
    type(vorn_observables_t) :: obs
    character(len=80) :: message
    integer(c_int) :: status

    call fill_sentinel(obs)
    call vorn_observables_s([2.0_c_double, 0.0_c_double, 0.6_c_double], obs, status, message, &
                            mass_number=mass_number)
    call check(status == VORN_STATUS_INVALID_PARAMS, what // ': status 3')
    call check(message(1:46) == 'Mass number must be finite and positive, got: ', what // ': message')
    call check(all_zero(obs), what // ': every field zero')
  end subroutine check_mass_refused

  subroutine test_string_conversion()
    character(kind=c_char) :: c_text(6)
    character(len=4) :: four
    character(len=10) :: ten

    c_text = [character(kind=c_char) :: 'a', 'b', ' ', 'c', c_null_char, 'z']
    call vorn_c_to_fortran_string(c_text, ten)
    call check(ten == 'ab c' .and. len_trim(ten) == 4, 'C string to blank-padded string')
    call vorn_c_to_fortran_string(c_text, four)
    call check(four == 'ab c', 'C string cut to len')
    c_text = 'q'
    call vorn_c_to_fortran_string(c_text, ten)
    call check(ten == 'qqqqqq', 'C text without NUL')
  end subroutine test_string_conversion

  !> The version the loaded library reports is the project version CMake
  !> passes as the first argument ("major.minor.patch").
  subroutine test_version()
    character(len=32) :: expected
    integer(c_int) :: major, minor, patch, st
    major = -1_c_int
    minor = -1_c_int
    patch = -1_c_int
    st = vorn_library_version(major, minor, patch)
    call check(st == VORN_STATUS_OK .and. major >= 1 .and. minor >= 0 .and. patch >= 0, &
               'raw library_version')
    if (command_argument_count() >= 1) then
      call get_command_argument(1, expected)
      call check(vorn_library_version_text() == expected, 'library version is the project version')
    end if
  end subroutine test_version

end program vorn_fortran_test
