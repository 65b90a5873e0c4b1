"""The C entries of libvorn_parameterization as Python functions.

Conventions of every function here:

* Lengths (z, rho, R, shifts, the elongation c) are in units of R0, the radius
  of the sphere of equal volume; angles are in radians, the polar angle theta
  measured from the +z axis.  drho/dz is dimensionless, dR/dtheta is in R0
  per radian.
* ``params`` is the parameter vector (c, a3, a4, a5, ...): the elongation c
  followed by the deformation coefficients; a2 is derived, never given.  Any
  sequence of real numbers is accepted; a numpy float64 C-contiguous 1-D array
  is passed to the library without copying.
* Array results are numpy float64 arrays when numpy can be imported, and
  ``array.array('d')`` otherwise.
* A nonzero library status raises :class:`VornError`; malformed Python input
  raises ``TypeError`` or ``ValueError`` before the library is called.  Counts
  below the library's minimum (for instance ``n_z = 1``) are handed to the
  library, which answers with status 5, raised as :class:`VornError`.
"""

import array
import ctypes
import math
import numbers
import operator
from collections.abc import Mapping, Set
from typing import NamedTuple, Optional, Sequence

from . import _library, _memory

try:  # numpy is optional
    import numpy as _np
except ImportError:  # pragma: no cover - depends on the environment
    _np = None

c_double_p = _library.c_double_p

INT32_MIN = -(2 ** 31)
INT32_MAX = 2 ** 31 - 1

# Status codes, as in the C header.
STATUS_OK = 0
STATUS_INVALID_GRID = 1
STATUS_NOT_STAR_CONVEX = 2
STATUS_INVALID_PARAMS = 3
STATUS_BEAK = 4
STATUS_BAD_COUNT = 5
STATUS_NO_MEMORY = 6

STATUS_DESCRIPTIONS = {
    STATUS_INVALID_GRID: "rho(z) grid not filled, or rho <= 1e-12 at an interior grid point",
    STATUS_NOT_STAR_CONVEX: "the shape is not star-convex for any shift the search can find",
    STATUS_INVALID_PARAMS: "empty parameter vector, or elongation c <= 1e-10",
    STATUS_BEAK: "the shape is too close to the beak singularity",
    STATUS_BAD_COUNT: "a count argument is below its minimum",
    STATUS_NO_MEMORY: "a heap request of the library failed (the message names its site and size)",
}

# 256 characters and the terminator: every message arrives whole.
MESSAGE_BUFFER_SIZE = 257

# numpy.ndarray (float64) when numpy is importable, array.array("d") otherwise.
FloatArray = Sequence[float]


class VornError(RuntimeError):
    """A library call returned a nonzero status.

    Attributes:
        status: the library's status code (1 to 6, see ``STATUS_*``); status 6
            raises the subclass :class:`VornMemoryError`.
        message: the library's message; for the entries without a message
            buffer (``radius_at``, ``neck``) a description of the status.
        function: name of the C entry that failed.
    """

    def __init__(self, status, message, function=None):
        self.status = int(status)
        self.message = message
        self.function = function
        where = function + ": " if function else ""
        super().__init__("%sstatus %d: %s" % (where, self.status, message))

    def __reduce__(self):
        return (type(self), (self.status, self.message, self.function))


class VornMemoryError(VornError, MemoryError):
    """The library ran out of heap (status 6, ``STATUS_NO_MEMORY``): both a
    :class:`VornError` and a ``MemoryError``, so that either handler sees it."""


class RhoProfile(NamedTuple):
    """Profile sampled from tip to tip, centre of mass at z = 0.

    z: positions along the symmetry axis [R0]; rho: distance of the surface
    from the axis [R0]; drho_dz: its slope [dimensionless].
    """
    z: FloatArray
    rho: FloatArray
    drho_dz: FloatArray


class Radii(NamedTuple):
    """Spherical radius about the origin at each requested angle.

    r: R(theta) [R0]; dr_dtheta: dR/dtheta [R0 per radian].
    """
    r: FloatArray
    dr_dtheta: FloatArray


class Shape(NamedTuple):
    """Star-convex placement of a shape.

    z_shift: total shift of the shape's centre along z (centre-of-mass shift
    plus star-convexity shift) [R0]; r_theta_0 = z_shift + c, distance to the
    tip at theta = 0 [R0]; r_theta_pi = |z_shift - c|, distance to the tip at
    theta = pi [R0].
    """
    z_shift: float
    r_theta_0: float
    r_theta_pi: float


class Neck(NamedTuple):
    """Neck between the two highest bulges (shape with centre of mass at z = 0).

    found: whether the profile has a neck; z_neck: its position on the axis
    [R0]; r_neck: the profile radius rho there [R0].  Both are 0.0 when
    found is False.
    """
    found: bool
    z_neck: float
    r_neck: float


class RadiusGrid(NamedTuple):
    """R(theta) on a uniform angle grid for the star-convex placement.

    theta: the angles i*pi/(n_grid - 1), i = 0 .. n_grid - 1 [rad]; r: R(theta)
    [R0]; z_shift: the total shift used, as returned by :func:`shape` with a
    z grid of n_grid points [R0].
    """
    theta: FloatArray
    r: FloatArray
    z_shift: float


class Observables(NamedTuple):
    """Observables of a shape of uniform density about its centre of mass.

    Units: lengths in R0, volumes in R0**3, the moment Q_l in R0**(l+3),
    mass numbers in nucleons, fractions dimensionless.

    volume: 4*pi/3 for every valid shape (a2 conserves it); z_center_of_mass:
    0 up to quadrature error; q: (Q_1, ..., Q_6), Q_l = integral over the
    volume of r**l P_l(cos theta) about the centre of mass (Q_1 is
    volume * z_center_of_mass, Q_2 the quadrupole moment); neck_found: whether
    the shape has a neck, which the fields below need.  With a neck: z_neck,
    r_neck as :func:`neck`; volume_left/volume_right: volumes below/above
    z_neck; fraction_left/fraction_right: those over volume;
    mass_left/mass_right: mass_number times the fractions; z_left/z_right:
    centres of mass of the two fragments; r12 = z_right - z_left, their
    distance.  Without a neck all of these are 0.0.
    """
    volume: float
    z_center_of_mass: float
    q: tuple
    neck_found: bool
    z_neck: float
    r_neck: float
    volume_left: float
    volume_right: float
    fraction_left: float
    fraction_right: float
    mass_left: float
    mass_right: float
    z_left: float
    z_right: float
    r12: float


# Liquid-drop models of vorn_compute_energy: name -> (C constant, radius constant r0 [fm]).
MODELS = {"lsd": (0, 1.21725), "ms": (1, 1.2249)}


class Energy(NamedTuple):
    """Liquid-drop deformation energy and the shape's observables in physical units.

    b_surface, b_coulomb, b_curvature: surface, Coulomb and curvature
    functionals relative to the sphere (1 for the sphere); e_*_sphere: the
    model's sphere energies E_s^0, E_c^0, E_k^0 [MeV] (E_k^0 = 0 for "ms");
    e_surface, e_coulomb, e_curvature: E^0 (B - 1) [MeV]; e_deformation:
    their sum, the energy relative to the sphere [MeV]; mass_number A = Z + N;
    r0 [fm] and radius_fm, R0 = r0 A**(1/3) [fm]; q20 = <2z^2 - x^2 - y^2> [b],
    q20_charge_b = (Z/A) q20 [b], the charge moment of a uniform charge density, q30 = <r^3 P_3> [b**1.5] (negative for split fragments with the heavy one
    at +z), q40 = <r^4 P_4> [b**2], mass-weighted with uniform density;
    beta2..beta4 = sqrt(4 pi (2l + 1)) <r^l P_l> / (3 A R0**l); neck_found;
    heavy_side: +1 (heavy fragment at +z), -1 (at -z), 0 (no neck); a_heavy,
    a_light [nucleons], z_heavy, z_light [protons, uniform charge]; r12_fm,
    the distance of the fragments' centres of mass, r_neck_fm and z_neck_fm
    [fm] (lengths in fm end in _fm, as the tool's columns; those of
    :class:`Observables` are in R0).
    Without a neck the fragment fields are 0.  docs/physics.md has the
    definitions and the papers.
    """
    b_surface: float
    b_coulomb: float
    b_curvature: float
    e_surface_sphere: float
    e_coulomb_sphere: float
    e_curvature_sphere: float
    e_surface: float
    e_coulomb: float
    e_curvature: float
    e_deformation: float
    mass_number: float
    r0: float
    radius_fm: float
    q20: float
    q20_charge_b: float
    q30: float
    q40: float
    beta2: float
    beta3: float
    beta4: float
    neck_found: bool
    heavy_side: int
    a_heavy: float
    a_light: float
    z_heavy: float
    z_light: float
    r12_fm: float
    r_neck_fm: float
    z_neck_fm: float


def charge_moment(q20, protons, mass_number):
    """(Z/A) Q20 of a uniform charge density, as the tool's q20_charge_b."""
    return q20 * (protons / mass_number)


def _energy_from_struct(e, protons):
    derived = {"neck_found": bool(e.neck_found),
               "q20_charge_b": charge_moment(e.q20, protons, e.mass_number)}
    return Energy(*(derived[name] if name in derived else getattr(e, name)
                    for name in Energy._fields))


def _observables_from_struct(o):
    return Observables(o.volume, o.z_center_of_mass, tuple(o.q), bool(o.neck_found),
                       o.z_neck, o.r_neck, o.volume_left, o.volume_right,
                       o.fraction_left, o.fraction_right, o.mass_left, o.mass_right,
                       o.z_left, o.z_right, o.r12)


# --------------------------------------------------------------------------
# Argument conversion (all checks happen before the library is called)
# --------------------------------------------------------------------------

class _Doubles:
    """A caller's sequence as a C array: ``ptr`` (None when empty), ``n``, ``keep``."""

    __slots__ = ("ptr", "n", "keep")

    def __init__(self, ptr, n, keep):
        self.ptr = ptr
        self.n = n
        self.keep = keep


def _check_length(n, name):
    if n > INT32_MAX:
        raise ValueError("%s has %d elements; at most %d fit a C int" % (name, n, INT32_MAX))


def _as_doubles(value, name):
    """Convert ``value`` (a sequence of real numbers) to a read-only C double array."""
    if _np is not None and isinstance(value, _np.ndarray):
        if value.ndim != 1:
            raise ValueError("%s must be one-dimensional, got shape %r" % (name, value.shape))
        if value.dtype.kind not in "fiu":
            raise TypeError("%s must hold real numbers, got numpy dtype %s" % (name, value.dtype))
        n = value.shape[0]
        _check_length(n, name)
        if (value.dtype == _np.float64 and value.flags.c_contiguous and value.flags.aligned):
            arr = value  # no copy
        else:
            arr = _np.ascontiguousarray(value, dtype=_np.float64)
        ptr = arr.ctypes.data_as(c_double_p) if n else None
        return _Doubles(ptr, n, arr)

    if isinstance(value, array.array) and value.typecode == "d":
        n = len(value)
        _check_length(n, name)
        if n == 0:
            return _Doubles(None, 0, value)
        buf = (ctypes.c_double * n).from_buffer(value)  # no copy
        return _Doubles(buf, n, buf)

    if isinstance(value, (str, bytes, bytearray, Mapping, Set)) or isinstance(value, numbers.Number):
        raise TypeError("%s must be a sequence of real numbers, got %s"
                        % (name, type(value).__name__))
    try:
        items = list(value)
    except TypeError:
        raise TypeError("%s must be a sequence of real numbers, got %s"
                        % (name, type(value).__name__)) from None
    n = len(items)
    _check_length(n, name)
    floats = []
    for i, v in enumerate(items):
        if isinstance(v, bool) or not isinstance(v, numbers.Real):
            raise TypeError("%s[%d] must be a real number, got %s" % (name, i, type(v).__name__))
        try:
            floats.append(float(v))
        except OverflowError:
            raise ValueError("%s[%d] = %r does not fit a double" % (name, i, v)) from None
    if n == 0:
        return _Doubles(None, 0, None)
    buf = (ctypes.c_double * n)(*floats)
    return _Doubles(buf, n, buf)


def _as_count(value, name):
    """A C int count: an integer (not bool) in the int32 range."""
    if isinstance(value, bool):
        raise TypeError("%s must be an integer, got bool" % name)
    try:
        n = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, got %s" % (name, type(value).__name__)) from None
    if not INT32_MIN <= n <= INT32_MAX:
        raise ValueError("%s = %d is outside the range of a C int" % (name, n))
    return n


def _as_real(value, name):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a real number, got %s" % (name, type(value).__name__))
    try:
        return float(value)
    except OverflowError:
        raise ValueError("%s = %r does not fit a double" % (name, value)) from None


# The nucleus when none is named: U-236.
DEFAULT_PROTONS = 92
DEFAULT_NEUTRONS = 144


def _nucleus_and_mass(mass_number, protons, neutrons):
    """(mass number, Z, N) of the arguments ``mass_number``, ``protons`` and
    ``neutrons`` (each None when not given): the mass number is Z + N unless
    given; given both ways and different is refused.  Z and N default to
    U-236's."""
    z = DEFAULT_PROTONS if protons is None else _as_real(protons, "protons")
    n = DEFAULT_NEUTRONS if neutrons is None else _as_real(neutrons, "neutrons")
    if mass_number is None:
        return z + n, z, n
    mass = _as_real(mass_number, "mass_number")
    if (protons is not None or neutrons is not None) and mass != z + n:
        raise ValueError("mass_number %r is not protons + neutrons = %r: give one nucleus "
                         "(the mass number follows from protons and neutrons)" % (mass, z + n))
    return mass, z, n


def _new_output(n):
    """A zeroed result array of max(n, 0) doubles and a pointer to it (None when empty)."""
    n = max(n, 0)
    if _np is not None:
        out = _np.zeros(n, dtype=_np.float64)
        return out, (out.ctypes.data_as(c_double_p) if n else None)
    out = array.array("d", bytes(8 * n))
    return out, ((ctypes.c_double * n).from_buffer(out) if n else None)


def _message(buf):
    return buf.value.decode("ascii", "replace")


def _raise(status, function, message=""):
    kind = VornMemoryError if status == STATUS_NO_MEMORY else VornError
    raise kind(status, message or STATUS_DESCRIPTIONS.get(status, "unknown status"), function)


# --------------------------------------------------------------------------
# The entries
# --------------------------------------------------------------------------

def _many(params):
    """True for a 2-D numpy array: one parameter vector per row."""
    return _np is not None and isinstance(params, _np.ndarray) and params.ndim == 2


def _scan_of(params, output, fast=False, **options):
    """The per-output result of a scan of every row of ``params``: one
    foreign call per chunk of rows (vorn_compute_batch) instead of one per row."""
    from . import _scan  # imports this module
    return getattr(_scan.scan(params, (output,), fast=fast, **options), output)


def _as_flag(value, name):
    if not isinstance(value, bool):
        raise TypeError("%s must be True or False, got %s" % (name, type(value).__name__))
    return value


def a2(params: Sequence[float]) -> float:
    """Volume-conserving coefficient a2 of the shape (dimensionless).

    a2 = a4/3 - a6/5 + a8/7 - ... + a100/99 keeps the volume equal to that of
    the unit sphere, 4*pi/3 R0**3.  Coefficients beyond the vector count as
    0; an empty vector gives 0.0.  Wraps ``vorn_a2``; never fails.
    """
    p = _as_doubles(params, "params")
    return _library.get_library().vorn_a2(p.ptr, p.n)


def z_shift(params: Sequence[float]) -> float:
    """Centre-of-mass shift along z [R0].

    The shape placed with u = (z - z_shift)/c has its centre of mass at z = 0:
    z_shift = 3c/(2 pi) * (a3 - a5/2 + a7/3 - ...).  0.0 for an empty vector or
    c <= 1e-10.  Wraps ``vorn_z_shift``; never fails.
    """
    p = _as_doubles(params, "params")
    return _library.get_library().vorn_z_shift(p.ptr, p.n)


def rho_profile(params: Sequence[float], n_z: int) -> RhoProfile:
    """Sample rho(z) and drho/dz at ``n_z`` equally spaced z from tip to tip.

    The shape is placed with its centre of mass at z = 0, so z runs from
    z_shift - c to z_shift + c [R0]; rho [R0] and drho/dz [dimensionless] are
    0 at both tips and wherever the profile is not positive.

    Raises VornError with status 5 when n_z < 2, status 3 for an empty vector
    or c <= 1e-10.  Wraps ``vorn_compute_rho_profile``.
    """
    p = _as_doubles(params, "params")
    n = _as_count(n_z, "n_z")
    _memory.check_call("rho_profile", "n_z", n, result_doubles=3)
    z, z_ptr = _new_output(n)
    rho, rho_ptr = _new_output(n)
    drho, drho_ptr = _new_output(n)
    buf = ctypes.create_string_buffer(MESSAGE_BUFFER_SIZE)
    status = _library.get_library().vorn_compute_rho_profile(
        p.ptr, p.n, n, z_ptr, rho_ptr, drho_ptr, MESSAGE_BUFFER_SIZE, buf)
    del z_ptr, rho_ptr, drho_ptr
    if status:
        _raise(status, "vorn_compute_rho_profile", _message(buf))
    return RhoProfile(z, rho, drho)


def radius_at(params: Sequence[float], thetas: Sequence[float], z_shift: float,
              fast: bool = False) -> Radii:
    """Spherical radius R(theta) [R0] and dR/dtheta [R0/rad] about the origin.

    ``thetas`` are polar angles in radians from the +z axis (only [0, pi] is
    meaningful; theta and -theta agree).  ``z_shift`` [R0] is where the
    profile's centre u = 0 lies on the axis: 0.0 for the unshifted shape,
    :func:`z_shift` for the centre of mass at the origin, ``shape(...).z_shift``
    for the star-convex placement.  Only the first 50 entries of ``params``
    are used.  An empty vector or c <= 1e-10 gives R = 1, dR/dtheta = 0.

    ``fast=True`` uses the opt-in fast path (radii within 1e-13 relative of
    the exact ones, docs/fast_path.md).

    Raises VornError with status 5 when ``thetas`` is empty.  Wraps
    ``vorn_compute_radius_and_derivative_at_thetas`` (or its ``vorn_fast_`` twin).
    """
    name = ("vorn_fast_compute_radius_and_derivative_at_thetas"
            if _as_flag(fast, "fast") else "vorn_compute_radius_and_derivative_at_thetas")
    p = _as_doubles(params, "params")
    t = _as_doubles(thetas, "thetas")
    shift = _as_real(z_shift, "z_shift")
    _memory.check_call("radius_at", "len(thetas)", t.n, result_doubles=2)
    r, r_ptr = _new_output(t.n)
    dr, dr_ptr = _new_output(t.n)
    status = getattr(_library.get_library(), name)(p.ptr, p.n, t.ptr, t.n, r_ptr, dr_ptr, shift)
    del r_ptr, dr_ptr
    if status:
        _raise(status, name,
               "thetas must hold at least 1 angle" if status == STATUS_BAD_COUNT else "")
    return Radii(r, dr)


def shape(params: Sequence[float], n_rho_grid: int, fast: bool = False) -> Shape:
    """Validate the shape and find its star-convex placement along z.

    ``n_rho_grid`` is the number of z points of the sampled profile.  Returns
    the total shift z_shift [R0] and the tip distances r_theta_0 = z_shift + c
    and r_theta_pi = |z_shift - c| [R0].

    Raises VornError: status 5 when n_rho_grid < 2; 3 for an empty vector or
    c <= 1e-10; 1 when rho <= 1e-12 at an interior grid point; 4 when the shape
    is too close to the beak singularity; 2 when no shift makes it
    star-convex.  Wraps ``vorn_compute_shape`` (``vorn_fast_compute_shape``
    with ``fast=True``: the same statuses, messages and placements).

    ``params`` may also be a 2-D numpy array, one vector per row: then nothing
    raises and the result is :class:`ShapeScan` (statuses and NaN where a row
    fails), computed in batches as :func:`scan` does.
    """
    fast = _as_flag(fast, "fast")
    if _many(params):
        return _scan_of(params, "shape", fast, n_grid=n_rho_grid)
    name = "vorn_fast_compute_shape" if fast else "vorn_compute_shape"
    p = _as_doubles(params, "params")
    n = _as_count(n_rho_grid, "n_rho_grid")
    _memory.check_call("shape", "n_rho_grid", n, result_doubles=0)
    zs, r0, rpi = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
    buf = ctypes.create_string_buffer(MESSAGE_BUFFER_SIZE)
    status = getattr(_library.get_library(), name)(
        p.ptr, p.n, n, ctypes.byref(zs), ctypes.byref(r0), ctypes.byref(rpi),
        MESSAGE_BUFFER_SIZE, buf)
    if status:
        _raise(status, name, _message(buf))
    return Shape(zs.value, r0.value, rpi.value)


def neck(params: Sequence[float]) -> Neck:
    """Locate the neck between the two highest bulges of the profile.

    Works on a grid of 1001 z points refined by Newton's method; z_neck [R0]
    refers to the shape with its centre of mass at z = 0, r_neck [R0] is rho
    there.  A shape with fewer than two bulges gives found=False (not an
    error).

    Raises VornError with status 3 for an empty vector or c <= 1e-10.  Wraps
    ``vorn_compute_neck``.  A 2-D numpy array of vectors gives
    :class:`NeckScan`, as :func:`scan` does.
    """
    if _many(params):
        return _scan_of(params, "neck")
    p = _as_doubles(params, "params")
    zn, rn, found = ctypes.c_double(), ctypes.c_double(), ctypes.c_int()
    status = _library.get_library().vorn_compute_neck(
        p.ptr, p.n, ctypes.byref(zn), ctypes.byref(rn), ctypes.byref(found))
    if status:
        _raise(status, "vorn_compute_neck",
               ("Empty parameter array" if p.n == 0 else "Elongation c must be positive")
               if status == STATUS_INVALID_PARAMS else "")
    return Neck(bool(found.value), zn.value, rn.value)


def radius_grid(params: Sequence[float], n_grid: int, fast: bool = False) -> RadiusGrid:
    """R(theta) [R0] at n_grid uniform angles from 0 to pi for the star-convex placement.

    Runs :func:`shape` with a z grid of n_grid points, then finds R at
    theta_i = i*pi/(n_grid - 1) [rad], i = 0 .. n_grid - 1.  r[0] = z_shift + c
    and r[-1] = |z_shift - c| exactly.  Returns the angles, the radii and the
    total shift z_shift [R0].

    Raises VornError: status 5 when n_grid < 2, otherwise the statuses of
    :func:`shape` (1 to 4).  Wraps ``vorn_compute_radius_grid``, or with
    ``fast=True`` ``vorn_fast_compute_radius_grid`` (the same statuses and
    placement, radii within 1e-13 relative, docs/fast_path.md).

    ``params`` may also be a 2-D numpy array, one vector per row: the result
    is then :class:`RadiusGridScan`, as :func:`scan` gives it.
    """
    fast = _as_flag(fast, "fast")
    if _many(params):
        return _scan_of(params, "radius_grid", fast, n_grid=n_grid)
    name = "vorn_fast_compute_radius_grid" if fast else "vorn_compute_radius_grid"
    p = _as_doubles(params, "params")
    n = _as_count(n_grid, "n_grid")
    # The radii and the angles made from them.
    _memory.check_call("radius_grid", "n_grid", n, result_doubles=2)
    r, r_ptr = _new_output(n)
    zs = ctypes.c_double()
    buf = ctypes.create_string_buffer(MESSAGE_BUFFER_SIZE)
    status = getattr(_library.get_library(), name)(
        p.ptr, p.n, n, r_ptr, ctypes.byref(zs), MESSAGE_BUFFER_SIZE, buf)
    del r_ptr
    if status:
        _raise(status, name, _message(buf))
    # The library's angles: dtheta = pi/(n_grid - 1), theta_i = i*dtheta.
    dtheta = math.pi / (n - 1)
    if _np is not None:
        theta = _np.arange(n, dtype=_np.float64) * dtheta
    else:
        theta = array.array("d", [i * dtheta for i in range(n)])
    return RadiusGrid(theta, r, zs.value)


def observables(params: Sequence[float], mass_number: Optional[float] = None,
                protons: Optional[float] = None,
                neutrons: Optional[float] = None) -> Observables:
    """Volume, centre of mass, multipole moments and fragment split of a shape.

    The shape (uniform density, centre of mass at z = 0) is first validated as
    :func:`shape` does; Q_1 .. Q_6 are integrals of r**l P_l(cos theta) over
    its volume [R0**(l+3)], the volume is in R0**3 and lengths in R0.  When
    the shape has a neck (as :func:`neck` finds it) it is split there into two
    fragments: their volumes [R0**3], volume fractions, mass numbers (of a
    nucleus of ``mass_number`` nucleons) and centres of mass [R0], and the
    distance r12 between those [R0].  Returns :class:`Observables`.

    The nucleus: ``mass_number``, or ``protons`` + ``neutrons`` (the mass
    number follows from them); none given is U-236 (A = 236).  A
    ``mass_number`` that differs from given ``protons`` + ``neutrons``
    raises ValueError.

    Raises VornError: status 3 for an empty vector, c <= 1e-10 or a
    ``mass_number`` that is NaN, infinite or <= 0; 1 when
    rho <= 1e-12 inside the shape; 4 when it is too close to the beak
    singularity.  Wraps ``vorn_compute_observables``.  A 2-D numpy array of
    vectors gives :class:`ObservablesScan`, as :func:`scan` does (a mass
    number that is not finite and positive raises ValueError there).
    """
    mass = _nucleus_and_mass(mass_number, protons, neutrons)[0]
    if _many(params):
        return _scan_of(params, "observables", mass_number=mass)
    p = _as_doubles(params, "params")
    out = _library.ObservablesStruct()
    buf = ctypes.create_string_buffer(MESSAGE_BUFFER_SIZE)
    status = _library.get_library().vorn_compute_observables(
        p.ptr, p.n, mass, ctypes.byref(out), MESSAGE_BUFFER_SIZE, buf)
    if status:
        _raise(status, "vorn_compute_observables", _message(buf))
    return _observables_from_struct(out)


def energy(params: Sequence[float], protons: float = 92, neutrons: float = 144,
           model: str = "lsd", r0: Optional[float] = None) -> Energy:
    """Liquid-drop deformation energy of a nucleus in the shape [MeV].

    E_def = E_s^0 (B_s - 1) + E_c^0 (B_c - 1) + E_k^0 (B_k - 1) for
    ``protons`` Z and ``neutrons`` N (default U-236) with the model "lsd"
    (Lublin-Strasbourg drop, Pomorski and Dudek, Phys. Rev. C 67, 044316
    (2003); the default) or "ms" (Myers and Swiatecki, Ark. Fys. 36, 343
    (1967)), and the shape's moments, deformations and fragments in physical
    units with R0 = r0 A**(1/3); ``r0`` [fm] defaults to the model's own
    (1.21725 and 1.2249).  Returns :class:`Energy`.

    Raises ValueError for an unknown model; VornError with status 3 when Z, N
    or r0 is NaN, infinite or <= 0, Z or N is above 1e6 or r0 outside
    1e-3..1e3 fm (outputs would overflow), and the statuses of :func:`observables`
    for the shape.  Wraps ``vorn_compute_energy``.
    """
    try:
        model_id, model_r0 = MODELS[model]
    except (KeyError, TypeError):
        raise ValueError("model must be one of %s, got %r" % (", ".join(MODELS), model)) from None
    p = _as_doubles(params, "params")
    z = _as_real(protons, "protons")
    n = _as_real(neutrons, "neutrons")
    radius_constant = model_r0 if r0 is None else _as_real(r0, "r0")
    out = _library.EnergyStruct()
    buf = ctypes.create_string_buffer(MESSAGE_BUFFER_SIZE)
    status = _library.get_library().vorn_compute_energy(
        p.ptr, p.n, z, n, model_id, radius_constant, ctypes.byref(out), MESSAGE_BUFFER_SIZE, buf)
    if status:
        _raise(status, "vorn_compute_energy", _message(buf))
    return _energy_from_struct(out, z)


class Inertia(NamedTuple):
    """Werner-Wheeler collective inertia of the shape coordinates.

    coordinates: the names of the coordinates ("c", "a3", ...), in the order
    of the rows; m: the symmetric tensor M_ij in units of M R0**2 (M the
    nucleus' mass), an (n, n) numpy array (without numpy a list of n
    array('d') rows); m_hbar2_mev: the same in hbar**2/MeV for
    ``mass_number`` nucleons (M = A atomic mass units, u c**2 = 931.49410242
    MeV, hbar c = 197.3269804 MeV fm) with R0 = r0 A**(1/3), ``r0`` [fm].
    docs/physics.md has the flow model and the formula.
    """
    coordinates: tuple
    m: Sequence
    m_hbar2_mev: Sequence
    mass_number: float
    r0: float


def _coordinate_index(name, n_params):
    """Index of a coordinate in the vector: "c" 0, "a3" 1, "a4" 2, ..., or an int."""
    if isinstance(name, bool):
        raise TypeError("coordinates must be names ('c', 'a3', ...) or indices, got bool")
    if isinstance(name, numbers.Integral):
        index = int(name)
    elif isinstance(name, str) and name == "c":
        index = 0
    elif isinstance(name, str) and name.startswith("a") and name[1:].isdigit() and int(name[1:]) >= 3:
        index = int(name[1:]) - 2
    else:
        raise ValueError("coordinates must be 'c', 'a3', 'a4', ... or indices, got %r" % (name,))
    if not 0 <= index < n_params:
        raise ValueError("coordinate %r is not an entry of the %d-entry parameter vector"
                         % (name, n_params))
    return index


def _coordinate_indices(coordinates, n_params):
    """The entries ``coordinates`` names (None: all n_params), checked distinct."""
    if coordinates is None:
        indices = list(range(n_params))
    else:
        if isinstance(coordinates, (str, bytes)):
            coordinates = (coordinates,)
        indices = [_coordinate_index(q, n_params) for q in coordinates]
    if not indices:
        raise ValueError("coordinates must name at least one entry of the parameter vector")
    if len(set(indices)) != len(indices):
        raise ValueError("coordinates must be distinct, got %r" % (list(coordinates),))
    return indices


def _coordinate_name(index):
    return "c" if index == 0 else "a%d" % (index + 2)


def _square(values, n):
    if _np is not None:
        return values.reshape(n, n)
    return [array.array("d", values[i * n:(i + 1) * n]) for i in range(n)]


def inertia(params: Sequence[float], coordinates: Optional[Sequence] = None,
            mass_number: float = 236.0, r0: float = MODELS["lsd"][1]) -> Inertia:
    """Werner-Wheeler (irrotational, incompressible flow) mass tensor of a shape.

    ``coordinates`` names the shape coordinates q ("c", "a3", "a4", ..., or
    indices into ``params``, 0 for c); by default every entry of ``params``.
    a2 follows from volume conservation and the centre of mass stays at the
    origin, as in the shape.  Returns :class:`Inertia` with M_ij in M R0**2
    and in hbar**2/MeV for ``mass_number`` nucleons and radius constant
    ``r0`` [fm] (the LSD model's by default).

    Raises ValueError for a coordinate that is no entry of the vector or is
    named twice; VornError with status 3 when mass_number or r0 is not finite
    and positive or out of bounds (A <= 2e6, r0 in 1e-3..1e3 fm) or the
    quadrature does not converge, and the statuses of :func:`observables` for
    the shape.  Wraps ``vorn_compute_inertia``.
    """
    p = _as_doubles(params, "params")
    indices = _coordinate_indices(coordinates, p.n)
    mass = _as_real(mass_number, "mass_number")
    radius_constant = _as_real(r0, "r0")
    n = len(indices)
    m, m_ptr = _new_output(n * n)
    h, h_ptr = _new_output(n * n)
    buf = ctypes.create_string_buffer(MESSAGE_BUFFER_SIZE)
    status = _library.get_library().vorn_compute_inertia(
        p.ptr, p.n, (ctypes.c_int * n)(*indices), n, mass, radius_constant, m_ptr, h_ptr,
        MESSAGE_BUFFER_SIZE, buf)
    if status:
        _raise(status, "vorn_compute_inertia", _message(buf))
    return Inertia(tuple(_coordinate_name(i) for i in indices), _square(m, n), _square(h, n),
                   mass, radius_constant)


class LibraryVersion(NamedTuple):
    """Version of the loaded library; ``str()`` gives "major.minor.patch"."""
    major: int
    minor: int
    patch: int

    def __str__(self):
        return "%d.%d.%d" % self


def library_version() -> LibraryVersion:
    """Version of the libvorn_parameterization in use (``vorn_library_version``),
    which may differ from this package's ``__version__``: the package needs a
    library of the same major version."""
    parts = [ctypes.c_int(-1) for _ in range(3)]
    _library.get_library().vorn_library_version(*[ctypes.byref(p) for p in parts])
    return LibraryVersion(*(p.value for p in parts))
