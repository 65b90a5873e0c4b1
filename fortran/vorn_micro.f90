!> Fortran 2008 bindings of libvorn_micro (include/vorn_micro.h): the
!> single-particle levels and the microscopic-macroscopic energy of a shape.
!>
!> * bind(C) interfaces of vorn_micro_level_count, vorn_micro_hbar_omega0, vorn_compute_levels and
!>   vorn_compute_micro_energy, with VALUE on every by-value scalar, and the
!>   bind(C) type vorn_micro_energy_t of the C struct of that name;
!> * thin wrappers vorn_levels_s and vorn_micro_energy_s over assumed-shape
!>   arrays and character(len=*) messages.  Every setting is an argument:
!>   n_max (2..30), hbar_omega0 [MeV] (> 0; vorn_micro_hbar_omega0(A) is the usual one),
!>   gamma [hbar omega0], the even order, cut [hbar omega0; 0: every level].
!>
!> Statuses are those of module vorn_parameterization; vorn_levels_s answers
!> VORN_STATUS_SIZE_MISMATCH (-1) when its four level arrays differ in size.
module vorn_micro
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_int
  use vorn_parameterization, only: vorn_c_to_fortran_string, VORN_MESSAGE_CAPACITY, &
                                   VORN_STATUS_SIZE_MISMATCH
  implicit none
  private

  integer(c_int), parameter, public :: VORN_NEUTRON = 0_c_int
  integer(c_int), parameter, public :: VORN_PROTON = 1_c_int
  real(c_double), parameter, public :: VORN_MICRO_HBAR_OMEGA0_COEFFICIENT = 41.0_c_double

  !> Energy relative to the spherical liquid drop and its parts [MeV], field
  !> for field the C struct vorn_micro_energy_t; 0 after a failure.
  type, bind(C), public :: vorn_micro_energy_t
    real(c_double) :: e_deformation = 0.0_c_double  !< macroscopic deformation energy
    real(c_double) :: e_shell_n = 0.0_c_double      !< Strutinsky shell corrections
    real(c_double) :: e_shell_p = 0.0_c_double
    real(c_double) :: e_pair_n = 0.0_c_double       !< BCS pairing corrections
    real(c_double) :: e_pair_p = 0.0_c_double
    real(c_double) :: gap_n = 0.0_c_double          !< BCS gaps (0: collapsed)
    real(c_double) :: gap_p = 0.0_c_double
    real(c_double) :: fermi_n = 0.0_c_double        !< BCS Fermi levels
    real(c_double) :: fermi_p = 0.0_c_double
    real(c_double) :: e_micro = 0.0_c_double        !< the four corrections
    real(c_double) :: e_total = 0.0_c_double        !< e_deformation + e_micro
  end type vorn_micro_energy_t

  public :: vorn_micro_level_count, vorn_micro_hbar_omega0, vorn_compute_levels, &
            vorn_compute_micro_energy
  public :: vorn_levels_s, vorn_micro_energy_s

  interface
    !> Levels of the basis with n_max shells, 0 outside 2..30.
    function vorn_micro_level_count(n_max) bind(C, name="vorn_micro_level_count") result(count)
      import :: c_int
      integer(c_int), value, intent(in) :: n_max
      integer(c_int) :: count
    end function vorn_micro_level_count

    !> The library's default oscillator quantum 41 A**(-1/3) [MeV], to the bit.
    function vorn_micro_hbar_omega0(mass_number) bind(C, name="vorn_micro_hbar_omega0") result(hbar_omega0)
      import :: c_double, c_int
      integer(c_int), value, intent(in) :: mass_number
      real(c_double) :: hbar_omega0
    end function vorn_micro_hbar_omega0

    function vorn_compute_levels(params, n_params, protons, neutrons, kind, n_max, hbar_omega0, &
        gamma, order, cut, capacity, n_levels, energies, omega2, parity, v2, fermi, gap, &
        msg_len, msg) bind(C, name="vorn_compute_levels") result(status)
      import :: c_char, c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params, protons, neutrons, kind, n_max
      real(c_double), value, intent(in) :: hbar_omega0, gamma
      integer(c_int), value, intent(in) :: order
      real(c_double), value, intent(in) :: cut
      integer(c_int), value, intent(in) :: capacity
      integer(c_int), intent(out) :: n_levels
      real(c_double), intent(inout) :: energies(*)
      integer(c_int), intent(inout) :: omega2(*), parity(*)
      real(c_double), intent(inout) :: v2(*)
      real(c_double), intent(out) :: fermi, gap
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_levels

    function vorn_compute_micro_energy(params, n_params, protons, neutrons, model, r0, n_max, &
        hbar_omega0, gamma, order, cut, energy, msg_len, msg) &
        bind(C, name="vorn_compute_micro_energy") result(status)
      import :: c_char, c_double, c_int, vorn_micro_energy_t
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params, protons, neutrons, model
      real(c_double), value, intent(in) :: r0
      integer(c_int), value, intent(in) :: n_max
      real(c_double), value, intent(in) :: hbar_omega0, gamma
      integer(c_int), value, intent(in) :: order
      real(c_double), value, intent(in) :: cut
      type(vorn_micro_energy_t), intent(out) :: energy
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_micro_energy
  end interface

contains

  !> Levels of one kind (VORN_NEUTRON, VORN_PROTON): the arrays need
  !> vorn_micro_level_count(n_max) entries; n_levels receives the count.
  subroutine vorn_levels_s(params, protons, neutrons, kind, n_max, hbar_omega0, gamma, order, &
      cut, energies, omega2, parity, v2, n_levels, fermi, gap, status, message)
    real(c_double), intent(in) :: params(:)
    integer(c_int), intent(in) :: protons, neutrons, kind, n_max, order
    real(c_double), intent(in) :: hbar_omega0, gamma, cut
    real(c_double), intent(out) :: energies(:), v2(:)
    integer(c_int), intent(out) :: omega2(:), parity(:)
    integer(c_int), intent(out) :: n_levels, status
    real(c_double), intent(out) :: fermi, gap
    character(len=*), intent(out), optional :: message
    character(kind=c_char) :: msg(VORN_MESSAGE_CAPACITY + 1)
    energies = 0.0_c_double
    v2 = 0.0_c_double
    omega2 = 0_c_int
    parity = 0_c_int
    n_levels = 0_c_int
    fermi = 0.0_c_double
    gap = 0.0_c_double
    msg = char(0)
    if (size(v2) /= size(energies) .or. size(omega2) /= size(energies) .or. &
        size(parity) /= size(energies)) then
      status = VORN_STATUS_SIZE_MISMATCH
      if (present(message)) message = 'energies, omega2, parity and v2 must have one size'
      return
    end if
    status = vorn_compute_levels(params, int(size(params), c_int), protons, neutrons, kind, &
                                 n_max, hbar_omega0, gamma, order, cut, int(size(energies), c_int), &
                                 n_levels, energies, omega2, parity, v2, fermi, gap, &
                                 int(size(msg), c_int), msg)
    if (present(message)) call vorn_c_to_fortran_string(msg, message)
  end subroutine vorn_levels_s

  !> Microscopic-macroscopic energy of the nucleus in the shape (model and r0
  !> of module vorn_parameterization's energy).
  subroutine vorn_micro_energy_s(params, protons, neutrons, model, r0, n_max, hbar_omega0, &
      gamma, order, cut, energy, status, message)
    real(c_double), intent(in) :: params(:)
    integer(c_int), intent(in) :: protons, neutrons, model, n_max, order
    real(c_double), intent(in) :: r0, hbar_omega0, gamma, cut
    type(vorn_micro_energy_t), intent(out) :: energy
    integer(c_int), intent(out) :: status
    character(len=*), intent(out), optional :: message
    character(kind=c_char) :: msg(VORN_MESSAGE_CAPACITY + 1)
    msg = char(0)
    status = vorn_compute_micro_energy(params, int(size(params), c_int), protons, neutrons, model, &
                                       r0, n_max, hbar_omega0, gamma, order, cut, energy, &
                                       int(size(msg), c_int), msg)
    if (present(message)) call vorn_c_to_fortran_string(msg, message)
  end subroutine vorn_micro_energy_s

end module vorn_micro
