!> Test of module vorn_micro: 208Pb at the sphere (levels ascending, the
!> occupations hold the 126 neutrons, collapsed gap; the energy's parts add
!> up) and the statuses of bad settings.  Exit status 1 on any failure.
program vorn_micro_fortran_test
  use, intrinsic :: iso_c_binding, only: c_double, c_int
  use vorn_parameterization, only: VORN_STATUS_OK, VORN_STATUS_INVALID_PARAMS, &
                                   VORN_STATUS_BAD_COUNT, VORN_STATUS_SIZE_MISMATCH, &
                                   VORN_MODEL_LSD, VORN_LSD_R0
  use vorn_micro
  implicit none
  integer(c_int), parameter :: n_max = 10_c_int
  real(c_double), parameter :: sphere(1) = [1.0_c_double]
  real(c_double), allocatable :: energies(:), v2(:)
  integer(c_int), allocatable :: omega2(:), parity(:)
  integer(c_int) :: count, n_levels, status
  real(c_double) :: fermi, gap, hw
  type(vorn_micro_energy_t) :: e
  character(len=300) :: message
  integer :: failures

  failures = 0
  hw = vorn_micro_hbar_omega0(208_c_int)
  call check(abs(hw - VORN_MICRO_HBAR_OMEGA0_COEFFICIENT * 208.0_c_double**(-1.0_c_double / 3.0_c_double)) &
             < 1.0e-12_c_double, 'default hbar omega0 is 41 A**(-1/3)')
  count = vorn_micro_level_count(n_max)
  call check(count == 286_c_int, 'level count of N_max = 10')
  allocate(energies(count), v2(count), omega2(count), parity(count))

  call vorn_levels_s(sphere, 82_c_int, 126_c_int, VORN_NEUTRON, n_max, hw, 1.2_c_double, 6_c_int, &
                     0.0_c_double, energies, omega2, parity, v2, n_levels, fermi, gap, status, message)
  call check(status == VORN_STATUS_OK, 'levels of 208Pb: ' // trim(message))
  call check(n_levels == count, 'every level written')
  call check(all(energies(2:) >= energies(:count - 1)), 'levels ascending')
  call check(abs(2.0_c_double * sum(v2) - 126.0_c_double) < 1.0e-9_c_double, 'occupations hold N')
  call check(abs(gap) <= 0.0_c_double, 'N = 126: collapsed gap')
  call check(all(mod(omega2, 2_c_int) == 1_c_int), '2 Omega odd')

  call vorn_levels_s(sphere, 82_c_int, 126_c_int, VORN_NEUTRON, n_max, hw, 1.2_c_double, 6_c_int, &
                     0.0_c_double, energies(:10), omega2(:10), parity(:10), v2(:10), n_levels, &
                     fermi, gap, status, message)
  call check(status == VORN_STATUS_BAD_COUNT .and. n_levels == 0_c_int, 'capacity below the count')
  call vorn_levels_s(sphere, 82_c_int, 126_c_int, VORN_NEUTRON, n_max, hw, 1.2_c_double, 6_c_int, &
                     0.0_c_double, energies, omega2(:10), parity, v2, n_levels, fermi, gap, status)
  call check(status == VORN_STATUS_SIZE_MISMATCH, 'arrays of different sizes')

  call vorn_micro_energy_s(sphere, 82_c_int, 126_c_int, VORN_MODEL_LSD, VORN_LSD_R0, n_max, hw, &
                           1.2_c_double, 6_c_int, 0.0_c_double, e, status, message)
  call check(status == VORN_STATUS_OK, 'micro energy of 208Pb: ' // trim(message))
  call check(abs(e%e_micro - (e%e_shell_n + e%e_pair_n + e%e_shell_p + e%e_pair_p)) < 1.0e-12_c_double, &
             'e_micro is the sum of the corrections')
  call check(abs(e%e_total - e%e_micro) < 1.0e-12_c_double, 'no liquid-drop energy at the sphere')
  call check(abs(e%gap_n) + abs(e%gap_p) <= 0.0_c_double, 'doubly magic')

  call vorn_micro_energy_s(sphere, 82_c_int, 126_c_int, VORN_MODEL_LSD, VORN_LSD_R0, n_max, hw, &
                           1.2_c_double, 5_c_int, 0.0_c_double, e, status, message)
  call check(status == VORN_STATUS_INVALID_PARAMS .and. abs(e%e_total) <= 0.0_c_double, 'odd order refused')
  call check(len_trim(message) > 0, 'with a message')

  deallocate(energies, v2, omega2, parity)
  if (failures > 0) then
    print '(i0, a)', failures, ' checks failed'
    error stop 1
  end if

contains

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    if (.not. ok) then
      failures = failures + 1
      print '(a, a)', 'FAILED: ', what
    end if
  end subroutine check

end program vorn_micro_fortran_test
