!> Fortran 2008 bindings of libvorn_parameterization (axially symmetric
!> nuclear shapes).
!>
!> A shape is the parameter vector params = (c, a3, a4, a5, ...): the
!> elongation c and the deformation coefficients (a2 is derived).  Lengths are
!> in units of R0, the radius of the sphere of equal volume; angles are in
!> radians, the polar angle theta measured from the +z axis.
!>
!> Two layers:
!>
!> * bind(C) interfaces named exactly like the nine C entries of
!>   include/vorn_parameterization.h (vorn_a2, vorn_z_shift,
!>   vorn_compute_rho_profile, vorn_compute_radius_and_derivative_at_thetas,
!>   vorn_compute_shape, vorn_compute_neck, vorn_compute_radius_grid,
!>   vorn_compute_observables, vorn_compute_energy, vorn_compute_inertia,
!>   vorn_library_version).  Counts and the by-value z_shift and
!>   mass_number have the VALUE attribute; arrays are explicit (*) dummies;
!>   messages are c_char arrays of msg_len bytes that receive a
!>   NUL-terminated text.  The bind(C) derived type vorn_observables_t has the
!>   layout of the C struct of that name.
!>
!> * thin wrappers taking assumed-shape real(c_double) arrays, whose sizes give
!>   the counts, and character(len=*) messages (the C text converted to a
!>   blank-padded Fortran string, cut to len(message)):
!>     vorn_a2_f, vorn_z_shift_f, vorn_library_version_text
!>                                         (functions)
!>     vorn_rho_profile_s, vorn_radius_at_s, vorn_shape_s, vorn_neck_s,
!>     vorn_radius_grid_s, vorn_observables_s, vorn_energy_s, vorn_inertia_s,
!>     vorn_radius_grid_batch_s (many shapes, one call)
!>                                         (subroutines with a status)
!>   Array sections that are not contiguous are fine: the compiler copies them
!>   in and out around the C call.
!>
!> Status values: VORN_STATUS_* are the library's codes 0 to 5.  The wrappers
!> add VORN_STATUS_SIZE_MISMATCH (-1) for output arrays whose sizes do not
!> match the input; the library is then not called and every output is zero.
module vorn_parameterization
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_int, c_null_char, c_ptr, c_null_ptr, &
                                         c_loc
  implicit none
  private

  integer(c_int), parameter, public :: VORN_STATUS_OK = 0_c_int
  integer(c_int), parameter, public :: VORN_STATUS_INVALID_GRID = 1_c_int
  integer(c_int), parameter, public :: VORN_STATUS_NOT_STAR_CONVEX = 2_c_int
  integer(c_int), parameter, public :: VORN_STATUS_INVALID_PARAMS = 3_c_int
  integer(c_int), parameter, public :: VORN_STATUS_BEAK = 4_c_int
  integer(c_int), parameter, public :: VORN_STATUS_BAD_COUNT = 5_c_int
  !> A heap request failed; the message names its site and byte count.
  integer(c_int), parameter, public :: VORN_STATUS_NO_MEMORY = 6_c_int
  !> Wrapper only: array arguments of inconsistent sizes (library not called).
  integer(c_int), parameter, public :: VORN_STATUS_SIZE_MISMATCH = -1_c_int
  !> Longest message of any entry, without the terminator.
  integer, parameter, public :: VORN_MESSAGE_CAPACITY = 256

  !> Observables of a shape, field for field the C struct vorn_observables_t
  !> (bind(C) gives the C layout, including the padding after neck_found).
  !> Lengths in R0, volumes in R0**3, masses in nucleons; every field is 0
  !> when the call fails.
  type, bind(C), public :: vorn_observables_t
    real(c_double) :: volume = 0.0_c_double            !< 4 pi/3 for every valid shape
    real(c_double) :: z_center_of_mass = 0.0_c_double  !< 0 up to quadrature error
    !> Q_l = integral of r**l P_l(cos theta) dV, l = 1 .. 6 (q(l)).
    real(c_double) :: q(6) = 0.0_c_double
    integer(c_int) :: neck_found = 0_c_int             !< 1 when the shape has a neck
    real(c_double) :: z_neck = 0.0_c_double            !< neck position
    real(c_double) :: r_neck = 0.0_c_double            !< neck radius
    real(c_double) :: volume_left = 0.0_c_double       !< volume below z_neck
    real(c_double) :: volume_right = 0.0_c_double      !< volume above z_neck
    real(c_double) :: fraction_left = 0.0_c_double     !< volume_left / volume
    real(c_double) :: fraction_right = 0.0_c_double    !< volume_right / volume
    real(c_double) :: mass_left = 0.0_c_double         !< mass_number * fraction_left
    real(c_double) :: mass_right = 0.0_c_double        !< mass_number * fraction_right
    real(c_double) :: z_left = 0.0_c_double            !< centre of mass, lower fragment
    real(c_double) :: z_right = 0.0_c_double           !< centre of mass, upper fragment
    real(c_double) :: r12 = 0.0_c_double               !< z_right - z_left
  end type vorn_observables_t

  !> Liquid-drop models of vorn_compute_energy and their radius constants [fm]:
  !> VORN_MODEL_LSD, Pomorski and Dudek, Phys. Rev. C 67, 044316 (2003);
  !> VORN_MODEL_MS, Myers and Swiatecki, Ark. Fys. 36, 343 (1967).
  integer(c_int), parameter, public :: VORN_MODEL_LSD = 0_c_int
  integer(c_int), parameter, public :: VORN_MODEL_MS = 1_c_int
  real(c_double), parameter, public :: VORN_LSD_R0 = 1.21725_c_double
  real(c_double), parameter, public :: VORN_MS_R0 = 1.2249_c_double

  !> Liquid-drop deformation energy and observables in physical units, field
  !> for field the C struct vorn_energy_t.  Energies in MeV, lengths in fm
  !> (named *_fm, as the vorn tool's columns, apart from the radius constant
  !> r0; lengths in R0 elsewhere carry no suffix), q20 in b, q30 in b**1.5,
  !> q40 in b**2 (mass-weighted, uniform density); every field is 0 when the
  !> call fails.
  type, bind(C), public :: vorn_energy_t
    real(c_double) :: b_surface = 0.0_c_double           !< S / S(sphere)
    real(c_double) :: b_coulomb = 0.0_c_double           !< E_C / E_C(sphere)
    real(c_double) :: b_curvature = 0.0_c_double         !< curvature integral / sphere's
    real(c_double) :: e_surface_sphere = 0.0_c_double    !< E_s^0 [MeV]
    real(c_double) :: e_coulomb_sphere = 0.0_c_double    !< E_c^0 [MeV]
    real(c_double) :: e_curvature_sphere = 0.0_c_double  !< E_k^0 [MeV] (0 for MS)
    real(c_double) :: e_surface = 0.0_c_double           !< E_s^0 (B_s - 1) [MeV]
    real(c_double) :: e_coulomb = 0.0_c_double           !< E_c^0 (B_c - 1) [MeV]
    real(c_double) :: e_curvature = 0.0_c_double         !< E_k^0 (B_k - 1) [MeV]
    real(c_double) :: e_deformation = 0.0_c_double       !< their sum [MeV]
    real(c_double) :: mass_number = 0.0_c_double         !< A = Z + N
    real(c_double) :: r0 = 0.0_c_double                  !< radius constant [fm]
    real(c_double) :: radius_fm = 0.0_c_double           !< R0 = r0 A**(1/3) [fm]
    real(c_double) :: q20 = 0.0_c_double                 !< 2 <r**2 P_2> [b]
    real(c_double) :: q30 = 0.0_c_double                 !< <r**3 P_3> [b**1.5]
    real(c_double) :: q40 = 0.0_c_double                 !< <r**4 P_4> [b**2]
    real(c_double) :: beta2 = 0.0_c_double               !< sqrt(4 pi (2l+1)) <r**l P_l> / (3 A R0**l)
    real(c_double) :: beta3 = 0.0_c_double
    real(c_double) :: beta4 = 0.0_c_double
    integer(c_int) :: neck_found = 0_c_int               !< 1 when the shape has a neck
    integer(c_int) :: heavy_side = 0_c_int               !< +1 heavy fragment at +z, -1 at -z, 0 none
    real(c_double) :: a_heavy = 0.0_c_double             !< nucleons of the heavy fragment
    real(c_double) :: a_light = 0.0_c_double             !< nucleons of the light fragment
    real(c_double) :: z_heavy = 0.0_c_double             !< protons of the heavy fragment
    real(c_double) :: z_light = 0.0_c_double             !< protons of the light fragment
    real(c_double) :: r12_fm = 0.0_c_double              !< fragment distance [fm]
    real(c_double) :: r_neck_fm = 0.0_c_double           !< neck radius [fm]
    real(c_double) :: z_neck_fm = 0.0_c_double           !< neck position [fm]
  end type vorn_energy_t

  !> Where vorn_compute_batch writes (vorn_batch_outputs_t of the C
  !> header): c_loc of the result arrays, c_null_ptr for what is not wanted;
  !> a group is computed when its status array is given.
  type, bind(C), public :: vorn_batch_outputs_t
    type(c_ptr) :: shape_status = c_null_ptr
    type(c_ptr) :: z_shift = c_null_ptr
    type(c_ptr) :: r_theta_0 = c_null_ptr
    type(c_ptr) :: r_theta_pi = c_null_ptr
    type(c_ptr) :: shape_msg = c_null_ptr
    type(c_ptr) :: grid_status = c_null_ptr
    type(c_ptr) :: r = c_null_ptr
    type(c_ptr) :: grid_z_shift = c_null_ptr
    type(c_ptr) :: grid_msg = c_null_ptr
    type(c_ptr) :: neck_status = c_null_ptr
    type(c_ptr) :: neck_found = c_null_ptr
    type(c_ptr) :: z_neck = c_null_ptr
    type(c_ptr) :: r_neck = c_null_ptr
    type(c_ptr) :: observables_status = c_null_ptr
    type(c_ptr) :: observables = c_null_ptr
    type(c_ptr) :: observables_msg = c_null_ptr
  end type vorn_batch_outputs_t

  ! The C entries.
  public :: vorn_compute_batch, vorn_radius_grid_batch_s
  public :: vorn_a2, vorn_z_shift, vorn_compute_rho_profile, &
            vorn_compute_radius_and_derivative_at_thetas, vorn_compute_shape, &
            vorn_compute_neck, vorn_compute_radius_grid, vorn_compute_observables, &
            vorn_compute_energy, vorn_compute_inertia, vorn_library_version
  ! The wrappers.
  public :: vorn_a2_f, vorn_z_shift_f, vorn_rho_profile_s, vorn_radius_at_s, &
            vorn_shape_s, vorn_neck_s, vorn_radius_grid_s, vorn_observables_s, &
            vorn_energy_s, vorn_inertia_s, vorn_library_version_text
  ! Helper: NUL-terminated C text to a blank-padded Fortran string.
  public :: vorn_c_to_fortran_string

  interface
    !> Volume-conserving coefficient a2 (dimensionless).
    function vorn_a2(params, n_params) bind(C, name="vorn_a2") result(a2)
      import :: c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      real(c_double) :: a2
    end function vorn_a2

    !> Centre-of-mass shift along z [R0].
    function vorn_z_shift(params, n_params) bind(C, name="vorn_z_shift") result(z_shift)
      import :: c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      real(c_double) :: z_shift
    end function vorn_z_shift

    !> rho(z) [R0] and drho/dz at n_z points from tip to tip, centre of mass
    !> at z = 0.  Status 0, 3 or 5.
    function vorn_compute_rho_profile(params, n_params, n_z, z, rho, drho_dz, msg_len, msg) &
        bind(C, name="vorn_compute_rho_profile") result(status)
      import :: c_char, c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      integer(c_int), value, intent(in) :: n_z
      real(c_double), intent(inout) :: z(*)
      real(c_double), intent(inout) :: rho(*)
      real(c_double), intent(inout) :: drho_dz(*)
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_rho_profile

    !> R(theta) [R0] and dR/dtheta [R0/rad] at n_thetas angles [rad] for the
    !> shape centred at z_shift [R0] (by value).  Status 0 or 5.
    function vorn_compute_radius_and_derivative_at_thetas(params, n_params, thetas, n_thetas, &
        r, dr_dtheta, z_shift) &
        bind(C, name="vorn_compute_radius_and_derivative_at_thetas") result(status)
      import :: c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      real(c_double), intent(in) :: thetas(*)
      integer(c_int), value, intent(in) :: n_thetas
      real(c_double), intent(inout) :: r(*)
      real(c_double), intent(inout) :: dr_dtheta(*)
      real(c_double), value, intent(in) :: z_shift
      integer(c_int) :: status
    end function vorn_compute_radius_and_derivative_at_thetas

    !> Total star-convex shift and tip distances [R0].  Status 0 to 5.
    function vorn_compute_shape(params, n_params, n_rho_grid, z_shift, r_theta_0, r_theta_pi, &
        msg_len, msg) bind(C, name="vorn_compute_shape") result(status)
      import :: c_char, c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      integer(c_int), value, intent(in) :: n_rho_grid
      real(c_double), intent(out) :: z_shift
      real(c_double), intent(out) :: r_theta_0
      real(c_double), intent(out) :: r_theta_pi
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_shape

    !> Neck position and radius [R0]; neck_found is 1 when there is a neck.
    !> Status 0 or 3.
    function vorn_compute_neck(params, n_params, z_neck, r_neck, neck_found) &
        bind(C, name="vorn_compute_neck") result(status)
      import :: c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      real(c_double), intent(out) :: z_neck
      real(c_double), intent(out) :: r_neck
      integer(c_int), intent(out) :: neck_found
      integer(c_int) :: status
    end function vorn_compute_neck

    !> R(theta_i) [R0] at theta_i = i*pi/(n_grid - 1), i = 0 .. n_grid - 1,
    !> for the star-convex placement; z_shift receives that shift [R0].
    !> Status 0 to 5.
    function vorn_compute_radius_grid(params, n_params, n_grid, r, z_shift, msg_len, msg) &
        bind(C, name="vorn_compute_radius_grid") result(status)
      import :: c_char, c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      integer(c_int), value, intent(in) :: n_grid
      real(c_double), intent(inout) :: r(*)
      real(c_double), intent(out) :: z_shift
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_radius_grid

    !> Volume, centre of mass, Q_1 .. Q_6 and, when the shape has a neck, its
    !> split into two fragments of a nucleus of mass_number (by value)
    !> nucleons.  Status 0, 1, 3 or 4; every field 0 on failure.
    function vorn_compute_observables(params, n_params, mass_number, observables, msg_len, msg) &
        bind(C, name="vorn_compute_observables") result(status)
      import :: c_char, c_double, c_int, vorn_observables_t
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      real(c_double), value, intent(in) :: mass_number
      type(vorn_observables_t), intent(out) :: observables
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_observables

    !> Liquid-drop deformation energy of protons Z and neutrons N (by value)
    !> with the model and radius constant r0 [fm].  Status 0; 3 for an unusable
    !> Z, N, r0 or model; 1, 3 or 4 from the shape.  Every field 0 on failure.
    function vorn_compute_energy(params, n_params, protons, neutrons, model, r0, energy, &
                                 msg_len, msg) bind(C, name="vorn_compute_energy") result(status)
      import :: c_char, c_double, c_int, vorn_energy_t
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      real(c_double), value, intent(in) :: protons
      real(c_double), value, intent(in) :: neutrons
      integer(c_int), value, intent(in) :: model
      real(c_double), value, intent(in) :: r0
      type(vorn_energy_t), intent(out) :: energy
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_energy

    !> Werner-Wheeler inertia of the coordinates coordinates(1:n_coordinates)
    !> (0-based indices into params: 0 for c, 1 for a3, ...), n x n in
    !> inertia [M R0**2] and inertia_hbar2_mev [hbar**2/MeV] for mass_number
    !> nucleons with radius constant r0 [fm] (by value).  Status 0; 5 for
    !> n_coordinates < 1; 3 for unusable coordinates, mass number or r0; 1, 3
    !> or 4 from the shape.  Both tensors 0 on failure.
    function vorn_compute_inertia(params, n_params, coordinates, n_coordinates, mass_number, r0, &
                                  inertia, inertia_hbar2_mev, msg_len, msg) &
        bind(C, name="vorn_compute_inertia") result(status)
      import :: c_char, c_double, c_int
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_params
      integer(c_int), intent(in) :: coordinates(*)
      integer(c_int), value, intent(in) :: n_coordinates
      real(c_double), value, intent(in) :: mass_number
      real(c_double), value, intent(in) :: r0
      real(c_double), intent(out) :: inertia(*)
      real(c_double), intent(out) :: inertia_hbar2_mev(*)
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_inertia

    !> Version of the library loaded at run time.  Status 0 always.
    function vorn_library_version(major, minor, patch) &
        bind(C, name="vorn_library_version") result(status)
      import :: c_int
      integer(c_int), intent(out) :: major
      integer(c_int), intent(out) :: minor
      integer(c_int), intent(out) :: patch
      integer(c_int) :: status
    end function vorn_library_version

    !> Many shapes in one call: shape i is params(stride*i + 1 ...), of
    !> n_params(i) entries (c_null_ptr: stride each); the results of the
    !> single entries, exact or (fast /= 0) on the fast path.  Status 0 or 5.
    function vorn_compute_batch(params, n_shapes, stride, n_params, n_grid, n_rho_grid, &
                                mass_number, fast, outputs, msg_len, msg) &
        bind(C, name="vorn_compute_batch") result(status)
      import :: c_char, c_double, c_int, c_ptr, vorn_batch_outputs_t
      real(c_double), intent(in) :: params(*)
      integer(c_int), value, intent(in) :: n_shapes
      integer(c_int), value, intent(in) :: stride
      type(c_ptr), value, intent(in) :: n_params
      integer(c_int), value, intent(in) :: n_grid
      integer(c_int), value, intent(in) :: n_rho_grid
      real(c_double), value, intent(in) :: mass_number
      integer(c_int), value, intent(in) :: fast
      type(vorn_batch_outputs_t), intent(in) :: outputs
      integer(c_int), value, intent(in) :: msg_len
      character(kind=c_char), intent(inout) :: msg(*)
      integer(c_int) :: status
    end function vorn_compute_batch
  end interface

contains

  !> The radius grid of every column of params (one shape per column, the
  !> rows its entries; unused trailing entries 0) in one foreign call:
  !> r(:, i) and z_shift(i) as vorn_radius_grid_s gives them for column i,
  !> status(i) its status.  size(r, 1) is the number of angles; fast = .true.
  !> takes the library's fast path.  Every status is 5 when size(r, 1) < 2,
  !> VORN_STATUS_SIZE_MISMATCH when the sizes do not agree.
  subroutine vorn_radius_grid_batch_s(params, r, z_shift, status, fast)
    real(c_double), intent(in), contiguous :: params(:, :)
    real(c_double), intent(out), contiguous, target :: r(:, :)
    real(c_double), intent(out), target :: z_shift(:)
    integer(c_int), intent(out), target :: status(:)
    logical, intent(in), optional :: fast
    type(vorn_batch_outputs_t) :: outputs
    character(kind=c_char) :: c_text(VORN_MESSAGE_CAPACITY + 1)
    integer(c_int) :: fast_flag, call_status

    r = 0.0_c_double
    z_shift = 0.0_c_double
    if (size(r, 2) /= size(params, 2) .or. size(z_shift) /= size(params, 2) .or. &
        size(status) /= size(params, 2) .or. c_count(size(r)) < 0 .or. c_count(size(params)) < 0) then
      status = VORN_STATUS_SIZE_MISMATCH
      return
    end if
    fast_flag = 0
    if (present(fast)) then
      if (fast) fast_flag = 1
    end if
    outputs%grid_status = c_loc(status)
    outputs%r = c_loc(r)
    outputs%grid_z_shift = c_loc(z_shift)
    c_text = c_null_char
    call_status = vorn_compute_batch(params, c_count(size(params, 2)), c_count(size(params, 1)), &
                                     c_null_ptr, c_count(size(r, 1)), 0_c_int, 236.0_c_double, &
                                     fast_flag, outputs, size(c_text, kind=c_int), c_text)
    if (call_status /= VORN_STATUS_OK) status = call_status
  end subroutine vorn_radius_grid_batch_s


  !> Copies the NUL-terminated text in c_text into text, blank-padded and cut
  !> to len(text).  Without a NUL the whole array is taken.
  subroutine vorn_c_to_fortran_string(c_text, text)
    character(kind=c_char), intent(in) :: c_text(:)
    character(len=*), intent(out) :: text
    integer :: i
    text = ' '
    do i = 1, min(len(text), size(c_text))
      if (c_text(i) == c_null_char) exit
      text(i:i) = c_text(i)
    end do
  end subroutine vorn_c_to_fortran_string

  !> The library's message buffer for one call, and its hand-over.
  subroutine deliver_message(c_text, message)
    character(kind=c_char), intent(in) :: c_text(:)
    character(len=*), intent(out), optional :: message
    if (present(message)) call vorn_c_to_fortran_string(c_text, message)
  end subroutine deliver_message

  !> size(a) as a C int, or -1 when it does not fit.
  pure function c_count(n) result(count)
    integer, intent(in) :: n
    integer(c_int) :: count
    if (n > huge(0_c_int)) then
      count = -1_c_int
    else
      count = int(n, c_int)
    end if
  end function c_count

  !> Volume-conserving coefficient a2 of the shape (dimensionless).
  function vorn_a2_f(params) result(a2)
    real(c_double), intent(in) :: params(:)
    real(c_double) :: a2
    a2 = vorn_a2(params, c_count(size(params)))
  end function vorn_a2_f

  !> Centre-of-mass shift along z [R0]: the shape with u = (z - z_shift)/c has
  !> its centre of mass at z = 0.
  function vorn_z_shift_f(params) result(z_shift)
    real(c_double), intent(in) :: params(:)
    real(c_double) :: z_shift
    z_shift = vorn_z_shift(params, c_count(size(params)))
  end function vorn_z_shift_f

  !> rho(z) and drho/dz at n_z = size(z) equally spaced z [R0] from tip to tip,
  !> the shape placed with its centre of mass at z = 0.  rho [R0], drho/dz
  !> dimensionless.  rho and drho_dz must have the size of z.
  !> status: 0; 5 when size(z) < 2; 3 for an empty vector or c <= 1e-10;
  !> VORN_STATUS_SIZE_MISMATCH for unequal sizes.
  subroutine vorn_rho_profile_s(params, z, rho, drho_dz, status, message)
    real(c_double), intent(in) :: params(:)
    real(c_double), intent(out) :: z(:)
    real(c_double), intent(out) :: rho(:)
    real(c_double), intent(out) :: drho_dz(:)
    integer(c_int), intent(out) :: status
    character(len=*), intent(out), optional :: message
    character(kind=c_char) :: c_text(VORN_MESSAGE_CAPACITY + 1)

    z = 0.0_c_double
    rho = 0.0_c_double
    drho_dz = 0.0_c_double
    if (size(rho) /= size(z) .or. size(drho_dz) /= size(z) .or. c_count(size(z)) < 0) then
      status = VORN_STATUS_SIZE_MISMATCH
      if (present(message)) message = 'vorn_rho_profile_s: z, rho and drho_dz differ in size'
      return
    end if
    c_text = c_null_char
    status = vorn_compute_rho_profile(params, c_count(size(params)), c_count(size(z)), &
                                      z, rho, drho_dz, size(c_text, kind=c_int), c_text)
    call deliver_message(c_text, message)
  end subroutine vorn_rho_profile_s

  !> Spherical radius R(theta) [R0] and dR/dtheta [R0/rad] about the origin at
  !> the angles thetas [rad], for the shape whose centre u = 0 lies at z_shift
  !> [R0].  r and dr_dtheta must have the size of thetas.
  !> status: 0; 5 when thetas is empty; VORN_STATUS_SIZE_MISMATCH.
  subroutine vorn_radius_at_s(params, thetas, z_shift, r, dr_dtheta, status)
    real(c_double), intent(in) :: params(:)
    real(c_double), intent(in) :: thetas(:)
    real(c_double), intent(in) :: z_shift
    real(c_double), intent(out) :: r(:)
    real(c_double), intent(out) :: dr_dtheta(:)
    integer(c_int), intent(out) :: status

    r = 0.0_c_double
    dr_dtheta = 0.0_c_double
    if (size(r) /= size(thetas) .or. size(dr_dtheta) /= size(thetas) .or. &
        c_count(size(thetas)) < 0) then
      status = VORN_STATUS_SIZE_MISMATCH
      return
    end if
    status = vorn_compute_radius_and_derivative_at_thetas(params, c_count(size(params)), &
        thetas, c_count(size(thetas)), r, dr_dtheta, z_shift)
  end subroutine vorn_radius_at_s

  !> Validates the shape and finds its star-convex placement, sampling the
  !> profile at n_rho_grid z points: total shift z_shift and the tip distances
  !> r_theta_0 = z_shift + c and r_theta_pi = |z_shift - c| [R0].
  !> status 0 to 5 (5 when n_rho_grid < 2); all outputs 0 on failure.
  subroutine vorn_shape_s(params, n_rho_grid, z_shift, r_theta_0, r_theta_pi, status, message)
    real(c_double), intent(in) :: params(:)
    integer, intent(in) :: n_rho_grid
    real(c_double), intent(out) :: z_shift
    real(c_double), intent(out) :: r_theta_0
    real(c_double), intent(out) :: r_theta_pi
    integer(c_int), intent(out) :: status
    character(len=*), intent(out), optional :: message
    character(kind=c_char) :: c_text(VORN_MESSAGE_CAPACITY + 1)

    c_text = c_null_char
    status = vorn_compute_shape(params, c_count(size(params)), int(n_rho_grid, c_int), &
                                z_shift, r_theta_0, &
                                r_theta_pi, size(c_text, kind=c_int), c_text)
    call deliver_message(c_text, message)
  end subroutine vorn_shape_s

  !> Neck between the two highest bulges: position z_neck and profile radius
  !> r_neck [R0] (shape with its centre of mass at z = 0).  neck_found is
  !> .false. (and both values 0) for a shape with fewer than two bulges.
  !> status 0, or 3 for an empty vector or c <= 1e-10.
  subroutine vorn_neck_s(params, z_neck, r_neck, neck_found, status)
    real(c_double), intent(in) :: params(:)
    real(c_double), intent(out) :: z_neck
    real(c_double), intent(out) :: r_neck
    logical, intent(out) :: neck_found
    integer(c_int), intent(out) :: status
    integer(c_int) :: found

    status = vorn_compute_neck(params, c_count(size(params)), z_neck, r_neck, found)
    neck_found = found /= 0_c_int
  end subroutine vorn_neck_s

  !> R(theta_i) [R0] at n_grid = size(r) uniform angles theta_i =
  !> (i - 1)*pi/(n_grid - 1) [rad] for the star-convex placement, whose total
  !> shift is returned in z_shift [R0].  theta, when present, receives the
  !> angles and must have the size of r.
  !> status 0 to 5 (5 when size(r) < 2); VORN_STATUS_SIZE_MISMATCH.
  subroutine vorn_radius_grid_s(params, r, z_shift, status, message, theta)
    real(c_double), intent(in) :: params(:)
    real(c_double), intent(out) :: r(:)
    real(c_double), intent(out) :: z_shift
    integer(c_int), intent(out) :: status
    character(len=*), intent(out), optional :: message
    real(c_double), intent(out), optional :: theta(:)
    character(kind=c_char) :: c_text(VORN_MESSAGE_CAPACITY + 1)
    real(c_double), parameter :: pi = 3.141592653589793_c_double
    real(c_double) :: dtheta
    integer :: i

    r = 0.0_c_double
    z_shift = 0.0_c_double
    if (present(theta)) then
      theta = 0.0_c_double
      if (size(theta) /= size(r)) then
        status = VORN_STATUS_SIZE_MISMATCH
        if (present(message)) message = 'vorn_radius_grid_s: theta and r differ in size'
        return
      end if
    end if
    if (c_count(size(r)) < 0) then
      status = VORN_STATUS_SIZE_MISMATCH
      if (present(message)) message = 'vorn_radius_grid_s: r is too large for a C int count'
      return
    end if
    c_text = c_null_char
    status = vorn_compute_radius_grid(params, c_count(size(params)), c_count(size(r)), r, &
                                      z_shift, size(c_text, kind=c_int), c_text)
    call deliver_message(c_text, message)
    if (status == VORN_STATUS_OK .and. present(theta)) then
      dtheta = pi / real(size(r) - 1, c_double)
      do i = 1, size(r)
        theta(i) = real(i - 1, c_double) * dtheta
      end do
    end if
  end subroutine vorn_radius_grid_s

  !> Observables of the shape (see vorn_observables_t): volume, centre of
  !> mass, multipole moments and, when observables%neck_found is 1, the two
  !> fragments, their masses for a nucleus of mass_number nucleons (default
  !> 236) and their distance r12 [R0].
  !> status 0, 1, 3 or 4 with the library's message; every field 0 on failure.
  !> A mass_number that is NaN, infinite or <= 0 gives status 3 ("Mass number
  !> must be finite and positive, got: ...").
  subroutine vorn_observables_s(params, observables, status, message, mass_number)
    real(c_double), intent(in) :: params(:)
    type(vorn_observables_t), intent(out) :: observables
    integer(c_int), intent(out) :: status
    character(len=*), intent(out), optional :: message
    real(c_double), intent(in), optional :: mass_number
    character(kind=c_char) :: c_text(VORN_MESSAGE_CAPACITY + 1)
    real(c_double) :: a

    a = 236.0_c_double
    if (present(mass_number)) a = mass_number
    c_text = c_null_char
    status = vorn_compute_observables(params, c_count(size(params)), a, observables, &
                                      size(c_text, kind=c_int), c_text)
    call deliver_message(c_text, message)
  end subroutine vorn_observables_s

  !> Liquid-drop deformation energy of the shape (see vorn_energy_t) for a
  !> nucleus of protons and neutrons (default U-236: 92 and 144) with the
  !> model (default VORN_MODEL_LSD) and radius constant r0 [fm] (default the
  !> model's own).  status 0; 3 for NaN, infinite or <= 0 Z, N, r0 or an
  !> unknown model; 1, 3 or 4 with the validation's message.
  subroutine vorn_energy_s(params, energy, status, message, protons, neutrons, model, r0)
    real(c_double), intent(in) :: params(:)
    type(vorn_energy_t), intent(out) :: energy
    integer(c_int), intent(out) :: status
    character(len=*), intent(out), optional :: message
    real(c_double), intent(in), optional :: protons
    real(c_double), intent(in), optional :: neutrons
    integer(c_int), intent(in), optional :: model
    real(c_double), intent(in), optional :: r0
    character(kind=c_char) :: c_text(VORN_MESSAGE_CAPACITY + 1)
    real(c_double) :: z, n, radius_constant
    integer(c_int) :: which

    z = 92.0_c_double
    if (present(protons)) z = protons
    n = 144.0_c_double
    if (present(neutrons)) n = neutrons
    which = VORN_MODEL_LSD
    if (present(model)) which = model
    radius_constant = VORN_LSD_R0
    if (which == VORN_MODEL_MS) radius_constant = VORN_MS_R0
    if (present(r0)) radius_constant = r0
    c_text = c_null_char
    status = vorn_compute_energy(params, c_count(size(params)), z, n, which, radius_constant, &
                                 energy, size(c_text, kind=c_int), c_text)
    call deliver_message(c_text, message)
  end subroutine vorn_energy_s

  !> Werner-Wheeler (irrotational flow) inertia of the shape coordinates at
  !> the positions `coordinates` of params (1 for c, 2 for a3, 3 for a4, ...):
  !> inertia(i, j) [M R0**2, M the nucleus' mass] and, when present,
  !> inertia_hbar2_mev(i, j) [hbar**2/MeV] for mass_number nucleons (default
  !> 236, M = A atomic mass units) with radius constant r0 [fm] (default
  !> VORN_LSD_R0); both n x n for n = size(coordinates), symmetric.
  !> status 0; 5 for no coordinates; 3 for a position outside params or named
  !> twice, or an unusable mass number or r0; 1, 3 or 4 from the shape;
  !> VORN_STATUS_SIZE_MISMATCH for tensors that are not n x n.
  subroutine vorn_inertia_s(params, coordinates, inertia, status, message, inertia_hbar2_mev, &
                            mass_number, r0)
    real(c_double), intent(in) :: params(:)
    integer(c_int), intent(in) :: coordinates(:)
    real(c_double), intent(out) :: inertia(:, :)
    integer(c_int), intent(out) :: status
    character(len=*), intent(out), optional :: message
    real(c_double), intent(out), optional :: inertia_hbar2_mev(:, :)
    real(c_double), intent(in), optional :: mass_number
    real(c_double), intent(in), optional :: r0
    character(kind=c_char) :: c_text(VORN_MESSAGE_CAPACITY + 1)
    real(c_double) :: hbar2(size(coordinates), size(coordinates))
    real(c_double) :: a, radius_constant
    integer :: n

    n = size(coordinates)
    inertia = 0.0_c_double
    if (present(inertia_hbar2_mev)) inertia_hbar2_mev = 0.0_c_double
    if (size(inertia, 1) /= n .or. size(inertia, 2) /= n) then
      status = VORN_STATUS_SIZE_MISMATCH
      if (present(message)) message = 'vorn_inertia_s: inertia is not n x n for n coordinates'
      return
    end if
    if (present(inertia_hbar2_mev)) then
      if (size(inertia_hbar2_mev, 1) /= n .or. size(inertia_hbar2_mev, 2) /= n) then
        status = VORN_STATUS_SIZE_MISMATCH
        if (present(message)) message = 'vorn_inertia_s: inertia_hbar2_mev is not n x n for n coordinates'
        return
      end if
    end if
    a = 236.0_c_double
    if (present(mass_number)) a = mass_number
    radius_constant = VORN_LSD_R0
    if (present(r0)) radius_constant = r0
    c_text = c_null_char
    ! The library counts from 0; the tensor is symmetric, so its row-major
    ! order reads the same in Fortran's column-major one.
    status = vorn_compute_inertia(params, c_count(size(params)), coordinates - 1_c_int, c_count(n), a, &
                                  radius_constant, inertia, hbar2, size(c_text, kind=c_int), c_text)
    if (present(inertia_hbar2_mev)) inertia_hbar2_mev = hbar2
    call deliver_message(c_text, message)
  end subroutine vorn_inertia_s

  !> Version of the library loaded at run time as "major.minor.patch",
  !> blank-padded (len 32 holds any version).
  function vorn_library_version_text() result(text)
    character(len=32) :: text
    integer(c_int) :: major, minor, patch, status
    status = vorn_library_version(major, minor, patch)
    write (text, '(i0, ".", i0, ".", i0)') major, minor, patch
  end function vorn_library_version_text

end module vorn_parameterization
