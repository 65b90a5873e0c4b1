"""Many shapes at once: :func:`scan` runs the library over an array of shapes
on a thread pool and gathers one array per result field.

The library keeps no global state and ctypes releases the GIL for the length
of each foreign call, so the threads compute in parallel; each call writes
straight into its own row of the result arrays.  Every shape's results depend
only on that shape, never on the thread count or on which thread ran it.
"""

import array
import ctypes
import math
import numbers
import os
import warnings
from collections.abc import Mapping, Set
from typing import List, NamedTuple, Optional, Sequence, Union

from . import _core, _library, _memory, _pool

OUTPUTS = ("shape", "neck", "observables", "radius_grid", "energy", "micro", "inertia")

_DOUBLE = ctypes.sizeof(ctypes.c_double)
_NAN = math.nan

# One result array per field: numpy arrays when numpy is importable, else
# array("d") (floats) and array("i") (integers); an n x k field is an (n, k)
# numpy array, or a list of n array("d") of k values.
Column = Sequence
Matrix = Union[Sequence, List[array.array]]


class ShapeScan(NamedTuple):
    """Per shape, the results of :func:`vorn_parameterization.shape` (z grid of n_grid points).

    status: its status (0 on success); z_shift, r_theta_0, r_theta_pi [R0]:
    NaN where status is nonzero.
    """
    status: Column
    z_shift: Column
    r_theta_0: Column
    r_theta_pi: Column


class NeckScan(NamedTuple):
    """Per shape, the results of :func:`vorn_parameterization.neck`.

    status: 0, or 3 for an unusable vector; neck_found: 1 when the shape has
    a neck, else 0 (also on failure); z_neck, r_neck [R0]: 0.0 without a
    neck, NaN where status is nonzero.
    """
    status: Column
    neck_found: Column
    z_neck: Column
    r_neck: Column


class ObservablesScan(NamedTuple):
    """Per shape, the fields of :class:`vorn_parameterization.Observables`.

    status: its status (0 on success); q: n x 6 (Q_1 .. Q_6) [R0**(l+3)];
    neck_found: 1 or 0 (0 on failure); volumes [R0**3], lengths [R0], mass
    numbers, fractions: one value per shape, NaN where status is nonzero
    (and 0.0 for the split fields of a shape without a neck, as in
    :func:`vorn_parameterization.observables`).
    """
    status: Column
    volume: Column
    z_center_of_mass: Column
    q: Matrix
    neck_found: Column
    z_neck: Column
    r_neck: Column
    volume_left: Column
    volume_right: Column
    fraction_left: Column
    fraction_right: Column
    mass_left: Column
    mass_right: Column
    z_left: Column
    z_right: Column
    r12: Column


class RadiusGridScan(NamedTuple):
    """Per shape, the results of :func:`vorn_parameterization.radius_grid`.

    status: its status (0 on success); theta: the n_grid angles, shared by
    all shapes [rad]; r: n x n_grid radii [R0]; z_shift [R0]; r and z_shift
    are NaN where status is nonzero.
    """
    status: Column
    theta: Column
    r: Matrix
    z_shift: Column


class EnergyScan(NamedTuple):
    """Per shape, the fields of :class:`vorn_parameterization.Energy`.

    status: its status (0 on success); neck_found, heavy_side: int32 (0 on
    failure); every other field one float per shape in the units of
    :class:`~vorn_parameterization.Energy` (MeV, fm, barn), NaN where status
    is nonzero, and NaN for the fragment fields (a_heavy .. z_neck) of a
    shape without a neck, as the tool writes them.
    """
    status: Column
    b_surface: Column
    b_coulomb: Column
    b_curvature: Column
    e_surface_sphere: Column
    e_coulomb_sphere: Column
    e_curvature_sphere: Column
    e_surface: Column
    e_coulomb: Column
    e_curvature: Column
    e_deformation: Column
    mass_number: Column
    r0: Column
    radius_fm: Column
    q20: Column
    q20_charge_b: Column
    q30: Column
    q40: Column
    beta2: Column
    beta3: Column
    beta4: Column
    neck_found: Column
    heavy_side: Column
    a_heavy: Column
    a_light: Column
    z_heavy: Column
    z_light: Column
    r12_fm: Column
    r_neck_fm: Column
    z_neck_fm: Column


class InertiaScan(NamedTuple):
    """Per shape, the Werner-Wheeler tensor of :func:`vorn_parameterization.inertia`.

    status: its status (0 on success); coordinates: the names of the
    coordinates ("c", "a3", ...), shared by all shapes, in the order of the
    tensor's rows; m: n x k x k, M_ij in M R0**2 (M the nucleus' mass), NaN
    where status is nonzero (a numpy array; without numpy a list of n lists
    of k array('d') rows).
    """
    status: Column
    coordinates: tuple
    m: Sequence


class Scan(NamedTuple):
    """Result of :func:`scan`.

    status: per shape, the first nonzero status among the chosen outputs in
    the order they were given (0 when all succeeded); messages: per shape,
    the message that goes with that status ("" on success); shape, neck,
    observables, radius_grid, energy: the per-output results
    (:class:`ShapeScan`, :class:`NeckScan`, :class:`ObservablesScan`,
    :class:`RadiusGridScan`, :class:`EnergyScan`), None for an output not
    asked for.
    """
    status: Column
    messages: List[str]
    shape: Optional[ShapeScan]
    neck: Optional[NeckScan]
    observables: Optional[ObservablesScan]
    radius_grid: Optional[RadiusGridScan]
    energy: Optional[EnergyScan] = None
    micro: Optional[object] = None  # _micro.MicroScan
    inertia: Optional["InertiaScan"] = None


# --------------------------------------------------------------------------
# Result storage
# --------------------------------------------------------------------------

def _float_column(n):
    np = _core._np
    if np is not None:
        return np.zeros(n, dtype=np.float64)
    return array.array("d", bytes(_DOUBLE * n))


def _int_column(n):
    np = _core._np
    if np is not None:
        return np.zeros(n, dtype=np.int32)
    return array.array("i", bytes(ctypes.sizeof(ctypes.c_int) * n))


def _float_matrix(n, k):
    np = _core._np
    if np is not None:
        return np.zeros((n, k), dtype=np.float64)
    return [array.array("d", bytes(_DOUBLE * k)) for _ in range(n)]


def _address(a):
    """Address of the first element of a numpy array or an array.array."""
    if isinstance(a, array.array):
        return a.buffer_info()[0]
    return a.ctypes.data


def _row_addresses(m, n, k):
    if isinstance(m, list):
        return [_address(row) for row in m]
    base = _address(m)
    return [base + i * k * _DOUBLE for i in range(n)]


def _set_nan(column, failed):
    if isinstance(column, array.array):
        for i in failed:
            column[i] = _NAN
    else:
        column[failed] = _NAN


def _set_nan_rows(m, failed):
    if isinstance(m, list):
        for i in failed:
            row = m[i]
            for j in range(len(row)):
                row[j] = _NAN
    else:
        m[failed] = _NAN


# --------------------------------------------------------------------------
# The batch entry
# --------------------------------------------------------------------------

# A worker makes one foreign call per chunk of shapes (vorn_compute_batch),
# which fills every chosen output of the chunk straight into the result
# arrays: ctypes releases the GIL for the whole chunk, so the threads compute
# in parallel instead of queueing for the GIL between two short calls.
_INT_SIZE = ctypes.sizeof(ctypes.c_int)
_MSG = _core.MESSAGE_BUFFER_SIZE


def _message_at(buf, k):
    """The NUL-terminated message of shape k of a chunk's message buffer."""
    raw = buf[k * _MSG:(k + 1) * _MSG]
    return raw.split(b"\0", 1)[0].decode("ascii", "replace").rstrip()


# --------------------------------------------------------------------------
# Input
# --------------------------------------------------------------------------

class _Params:
    """The shapes as one block of doubles: shape i at ``base + i*stride``
    doubles, ``count[i]`` of them (``lengths`` the C array of the counts, or
    None when every shape has ``stride`` entries)."""

    def __init__(self, shapes):
        np = _core._np
        if np is not None and isinstance(shapes, np.ndarray):
            if shapes.ndim != 2:
                raise ValueError("shapes must be a two-dimensional array (one parameter vector "
                                 "per row), got shape %r" % (shapes.shape,))
            if shapes.dtype.kind not in "fiu":
                raise TypeError("shapes must hold real numbers, got numpy dtype %s"
                                % shapes.dtype)
            self.keep = np.ascontiguousarray(shapes, dtype=np.float64)
            self.n, width = self.keep.shape
            _core._check_length(width, "each row of shapes")
            self.stride = width
            self.base = self.keep.ctypes.data if self.keep.size else None
            self.count = [width] * self.n
            self.lengths = None
            return
        if (isinstance(shapes, (str, bytes, bytearray, array.array, Mapping, Set))
                or isinstance(shapes, numbers.Number)):
            raise TypeError("shapes must be a sequence of parameter vectors, got %s"
                            % type(shapes).__name__)
        try:
            items = list(shapes)
        except TypeError:
            raise TypeError("shapes must be a sequence of parameter vectors, got %s"
                            % type(shapes).__name__) from None
        vectors = [_core._as_doubles(v, "shapes[%d]" % i) for i, v in enumerate(items)]
        self.n = len(vectors)
        self.count = [d.n for d in vectors]
        self.stride = max(self.count, default=0)
        # Padded to the longest vector; the lengths say how much of a row counts.
        self.keep = (ctypes.c_double * max(1, self.n * self.stride))()
        for i, d in enumerate(vectors):
            if d.n:
                ctypes.memmove(ctypes.addressof(self.keep) + i * self.stride * _DOUBLE, d.ptr,
                               d.n * _DOUBLE)
        self.base = ctypes.addressof(self.keep)
        self.lengths = (ctypes.c_int * max(1, self.n))(*self.count)

    def row(self, lo):
        """(address of shape lo, address of its count or None)."""
        base = None if self.base is None else self.base + lo * self.stride * _DOUBLE
        lengths = None if self.lengths is None else ctypes.addressof(self.lengths) + lo * _INT_SIZE
        return base, lengths


# --------------------------------------------------------------------------
# One output each: allocate, compute one shape, finish
# --------------------------------------------------------------------------

class _Task:
    """One output: ``point`` aims the batch's fields for it at row ``lo``;
    ``failures`` reads back the statuses and messages of rows lo..hi."""

    has_messages = True

    @staticmethod
    def message(status, text, count):
        """The message of a failure: the library's (a description when it gave none)."""
        return text or _core.STATUS_DESCRIPTIONS.get(status, "unknown status")

    def failures(self, lo, hi, buf, count, failed):
        status = self.status
        for i in range(lo, hi):
            if status[i]:
                text = _message_at(buf, i - lo) if self.has_messages else ""
                failed[i] = self.message(status[i], text, count[i])


class _ShapeTask(_Task):
    name = "shape"

    def __init__(self, n, n_grid):
        self.status = _int_column(n)
        self.columns = [_float_column(n) for _ in range(3)]
        self.bases = [_address(c) for c in self.columns]

    def point(self, out, lo, buf):
        off = lo * _DOUBLE
        out.shape_status = _address(self.status) + lo * _INT_SIZE
        out.z_shift, out.r_theta_0, out.r_theta_pi = (b + off for b in self.bases)
        out.shape_msg = buf

    def finish(self, failed):
        for c in self.columns:
            _set_nan(c, failed)
        return ShapeScan(self.status, *self.columns)


class _NeckTask(_Task):
    name = "neck"
    has_messages = False

    def __init__(self, n, n_grid):
        self.status = _int_column(n)
        self.found = _int_column(n)
        self.z_neck = _float_column(n)
        self.r_neck = _float_column(n)

    def point(self, out, lo, buf):
        out.neck_status = _address(self.status) + lo * _INT_SIZE
        out.neck_found = _address(self.found) + lo * _INT_SIZE
        out.z_neck = _address(self.z_neck) + lo * _DOUBLE
        out.r_neck = _address(self.r_neck) + lo * _DOUBLE

    @staticmethod
    def message(status, text, count):
        # The entry has no message buffer: the texts that neck() gives.
        return "Empty parameter array" if count == 0 else "Elongation c must be positive"

    def finish(self, failed):
        _set_nan(self.z_neck, failed)
        _set_nan(self.r_neck, failed)
        return NeckScan(self.status, self.found, self.z_neck, self.r_neck)


def _observables_dtype(np):
    """The numpy record type of vorn_observables_t, offsets taken from ctypes.

    Spelled out because the buffer format ctypes exports for a padded
    structure does not describe the padding, and numpy would have to guess.
    """
    s = _library.ObservablesStruct
    names, formats, offsets = [], [], []
    for name, ctype in s._fields_:
        names.append(name)
        formats.append((np.float64, (6,)) if name == "q"
                       else (np.intc if ctype is ctypes.c_int else np.float64))
        offsets.append(getattr(s, name).offset)
    return np.dtype({"names": names, "formats": formats, "offsets": offsets,
                     "itemsize": ctypes.sizeof(s)})


class _ObservablesTask(_Task):
    name = "observables"
    _SCALARS = [f for f in ObservablesScan._fields if f not in ("status", "q", "neck_found")]
    _SIZE = ctypes.sizeof(_library.ObservablesStruct)

    def __init__(self, n, n_grid):
        self.status = _int_column(n)
        self.structs = (_library.ObservablesStruct * n)()
        self.base = ctypes.addressof(self.structs)

    def point(self, out, lo, buf):
        out.observables_status = _address(self.status) + lo * _INT_SIZE
        out.observables = self.base + lo * self._SIZE
        out.observables_msg = buf

    def finish(self, failed):
        np = _core._np
        if np is not None:
            records = np.frombuffer(
                (ctypes.c_ubyte * ctypes.sizeof(self.structs)).from_buffer(self.structs),
                dtype=_observables_dtype(np))
            fields = {name: records[name].astype(np.float64) for name in self._SCALARS}
            q = records["q"].astype(np.float64)
            found = records["neck_found"].astype(np.int32)
        else:
            fields = {name: array.array("d", [getattr(s, name) for s in self.structs])
                      for name in self._SCALARS}
            q = [array.array("d", s.q) for s in self.structs]
            found = array.array("i", [s.neck_found for s in self.structs])
        for name in self._SCALARS:
            _set_nan(fields[name], failed)
        _set_nan_rows(q, failed)
        del self.structs
        return ObservablesScan(self.status, q=q, neck_found=found, **fields)


class _RadiusGridTask(_Task):
    name = "radius_grid"

    def __init__(self, n, n_grid):
        self.n_grid = n_grid
        self.status = _int_column(n)
        self.r = _float_matrix(n, n_grid)
        self.contiguous = not isinstance(self.r, list)
        self.z_shift = _float_column(n)

    def point(self, out, lo, buf):
        out.grid_status = _address(self.status) + lo * _INT_SIZE
        # Without numpy the rows are separate arrays: the batch writes one
        # shape's row at a time (see _run_chunk).
        out.r = (_address(self.r) + lo * self.n_grid * _DOUBLE if self.contiguous
                 else _address(self.r[lo]))
        out.grid_z_shift = _address(self.z_shift) + lo * _DOUBLE
        out.grid_msg = buf

    def finish(self, failed):
        _set_nan_rows(self.r, failed)
        _set_nan(self.z_shift, failed)
        # The library's angles, as radius_grid() gives them.
        dtheta = math.pi / (self.n_grid - 1)
        np = _core._np
        if np is not None:
            theta = np.arange(self.n_grid, dtype=np.float64) * dtheta
        else:
            theta = array.array("d", [i * dtheta for i in range(self.n_grid)])
        return RadiusGridScan(self.status, theta, self.r, self.z_shift)


class _EnergyTask(_Task):
    """vorn_compute_energy shape by shape: it is no part of the batch entry,
    and at about a millisecond a shape the GIL taken between two calls costs
    nothing measurable."""
    name = "energy"
    in_batch = False
    _INTS = ("neck_found", "heavy_side")
    _FRAGMENTS = ("a_heavy", "a_light", "z_heavy", "z_light", "r12_fm", "r_neck_fm", "z_neck_fm")
    # Every field but these is read from the library's struct; q20_charge_b
    # is derived from q20 in finish.
    _SCALARS = [f for f in EnergyScan._fields
                if f not in ("status", "neck_found", "heavy_side", "q20_charge_b")]

    def __init__(self, n, n_grid, nucleus):
        self.status = _int_column(n)
        self.structs = (_library.EnergyStruct * n)()
        self.messages = {}
        self.protons, self.neutrons, self.model, self.r0 = nucleus

    def compute(self, params, lo, hi):
        energy = _library.get_library().vorn_compute_energy
        size = ctypes.sizeof(_library.EnergyStruct)
        buf = ctypes.create_string_buffer(_MSG)
        for i in range(lo, hi):
            base, _ = params.row(i)
            count = params.count[i]
            status = energy(ctypes.cast(base, _library.c_double_p) if count else None, count,
                            self.protons, self.neutrons, self.model, self.r0,
                            ctypes.cast(ctypes.addressof(self.structs) + i * size,
                                        ctypes.POINTER(_library.EnergyStruct)), _MSG, buf)
            self.status[i] = status
            if status:
                self.messages[i] = _core._message(buf)

    def failures(self, lo, hi, buf, count, failed):
        for i in range(lo, hi):
            if self.status[i]:
                failed[i] = self.message(self.status[i], self.messages.get(i, ""), count[i])

    def finish(self, failed):
        np = _core._np
        fields = {}
        for name in self._SCALARS + list(self._INTS):
            values = [getattr(s, name) for s in self.structs]
            if name in self._INTS:
                fields[name] = (np.asarray(values, dtype=np.int32) if np is not None
                                else array.array("i", values))
            else:
                fields[name] = (np.asarray(values, dtype=np.float64) if np is not None
                                else array.array("d", values))
        no_neck = [i for i in range(len(self.structs)) if self.structs[i].neck_found == 0]
        for name in self._SCALARS:
            _set_nan(fields[name], failed)
        for name in self._FRAGMENTS:
            _set_nan(fields[name], no_neck)
        # NaN where the energy failed, as q20 and the mass number are.
        charge = [_core.charge_moment(q, self.protons, a)
                  for q, a in zip(fields["q20"], fields["mass_number"])]
        fields["q20_charge_b"] = (np.asarray(charge, dtype=np.float64) if np is not None
                                  else array.array("d", charge))
        del self.structs
        return EnergyScan(self.status, **fields)


class _InertiaTask(_Task):
    """vorn_compute_inertia shape by shape (no part of the batch entry), the
    tensor in M R0**2 only, as the tool's inertia columns."""
    name = "inertia"
    in_batch = False

    def __init__(self, n, indices, mass_number):
        self.status = _int_column(n)
        self.indices = indices
        self.k = len(indices)
        self.mass_number = mass_number
        np = _core._np
        self.m = (np.zeros((n, self.k, self.k), dtype=np.float64) if np is not None
                  else [None] * n)
        self.messages = {}

    def point(self, out, lo, buf):  # not part of the batch entry
        return None

    def compute(self, params, lo, hi):
        fn = _library.get_library().vorn_compute_inertia
        k = self.k
        indices = (ctypes.c_int * k)(*self.indices)
        buf = ctypes.create_string_buffer(_MSG)
        for i in range(lo, hi):
            base, _ = params.row(i)
            count = params.count[i]
            # Without numpy a row of its own, copied into the list of rows below.
            row = (ctypes.c_double * (k * k))() if isinstance(self.m, list) else None
            target = (ctypes.addressof(row) if row is not None
                      else _address(self.m) + i * k * k * _DOUBLE)
            status = fn(ctypes.cast(base, _library.c_double_p) if count else None, count, indices, k,
                        self.mass_number, _core.MODELS["lsd"][1],
                        ctypes.cast(target, _library.c_double_p), None, _MSG, buf)
            self.status[i] = status
            if status:
                self.messages[i] = _core._message(buf)
            if row is not None:
                self.m[i] = [array.array("d", row[j * k:(j + 1) * k]) for j in range(k)]

    def failures(self, lo, hi, buf, count, failed):
        for i in range(lo, hi):
            if self.status[i]:
                failed[i] = self.message(self.status[i], self.messages.get(i, ""), count[i])

    def finish(self, failed):
        if isinstance(self.m, list):
            for i in failed:
                self.m[i] = [array.array("d", [_NAN] * self.k) for _ in range(self.k)]
        else:
            self.m[failed] = _NAN
        return InertiaScan(self.status, tuple(_core._coordinate_name(q) for q in self.indices),
                           self.m)


_TASKS = {"shape": _ShapeTask, "neck": _NeckTask, "observables": _ObservablesTask,
          "radius_grid": _RadiusGridTask, "energy": _EnergyTask}


def _new_task(name, n, grid, nucleus, micro_settings, inertia=None):
    """The task of output `name`; the energy and micro outputs need the
    nucleus, the inertia its (coordinate indices, mass number)."""
    if name == "inertia":
        return _InertiaTask(n, *inertia)
    if name == "micro":
        from . import _micro
        return _micro.MicroTask(n, grid, nucleus, micro_settings)
    if name == "energy":
        return _TASKS[name](n, grid, nucleus)
    return _TASKS[name](n, grid)


# --------------------------------------------------------------------------
# scan
# --------------------------------------------------------------------------

def _as_outputs(outputs):
    if isinstance(outputs, str):
        outputs = (outputs,)
    try:
        names = list(outputs)
    except TypeError:
        raise TypeError("outputs must be a sequence of names from %r, got %s"
                        % (OUTPUTS, type(outputs).__name__)) from None
    chosen = []
    for name in names:
        if not isinstance(name, str):
            raise TypeError("outputs must hold names (str), got %s" % type(name).__name__)
        if name not in OUTPUTS:
            raise ValueError("unknown output %r; choose from %r" % (name, OUTPUTS))
        if name not in chosen:
            chosen.append(name)
    if not chosen:
        raise ValueError("outputs must name at least one of %r" % (OUTPUTS,))
    return chosen


# Outputs computed shape by shape on this process' threads only.
_LOCAL_OUTPUTS = ("micro", "inertia")


# With one foreign call per chunk of shapes a thread holds the GIL only
# between chunks, so the threads no longer queue for it (with one call per
# shape and output they did, and 4 threads were the most that helped): one
# thread per CPU, up to this many.
DEFAULT_MAX_THREADS = 64


def _default_threads():
    try:
        cpus = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        cpus = os.cpu_count() or 1
    return max(1, min(cpus, DEFAULT_MAX_THREADS))


# More threads than this many per CPU only add stacks and switching (the
# work is CPU-bound); a larger count is a typo, refused rather than started.
MAX_THREADS_PER_CPU = 4


def max_threads():
    """The most worker threads a scan accepts: MAX_THREADS_PER_CPU per CPU."""
    return MAX_THREADS_PER_CPU * (os.cpu_count() or 1)


def _as_threads(threads):
    if threads is None:
        return _default_threads()
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError("threads must be None or an integer, got %s" % type(threads).__name__)
    if not 1 <= threads <= max_threads():
        raise ValueError("threads must lie within 1 .. %d (%d per CPU), got %d"
                         % (max_threads(), MAX_THREADS_PER_CPU, threads))
    return int(threads)


def _as_client(client):
    """``client`` when it can run a scan: a dask.distributed Client (or an
    object with its map, gather and cancel methods)."""
    if not all(callable(getattr(client, name, None)) for name in ("map", "gather", "cancel")):
        raise TypeError("client must be a dask.distributed.Client (or None for local threads), "
                        "got %s" % type(client).__name__)
    return client


def _affordable_threads(n, n_grid, outputs, threads):
    """``threads``, or fewer with a RuntimeWarning when the machine lacks the
    memory for that many; MemoryError when the scan does not fit at all."""
    affordable, reason = _memory.plan_threads(n, n_grid, outputs, threads)
    if reason:
        warnings.warn(reason, RuntimeWarning, stacklevel=3)
    return affordable


def _raise_if_out_of_memory(status, messages):
    """A shape the library had no heap for says nothing about the shape: the
    scan raises (MemoryError) instead of recording it as a result."""
    np = _core._np
    if np is not None and not isinstance(status, array.array):
        hits = np.flatnonzero(np.asarray(status) == _core.STATUS_NO_MEMORY)
    else:
        hits = [i for i, code in enumerate(status) if code == _core.STATUS_NO_MEMORY]
    if len(hits):
        i = int(hits[0])
        _core._raise(_core.STATUS_NO_MEMORY, "vorn_compute_batch",
                     "shape %d: %s" % (i, messages[i]))


def _as_mass_number(mass_number):
    # The library refuses such a mass number shape by shape (status 3); one
    # ValueError up front says it once, before any work.
    mass = _core._as_real(mass_number, "mass_number")
    if not (math.isfinite(mass) and mass > 0.0):
        raise ValueError("mass_number must be finite and positive, got %r" % mass)
    return mass


def _as_nucleus(protons, neutrons, model, r0):
    """(Z, N, C model constant, r0) of the energy output, checked up front."""
    try:
        model_id, model_r0 = _core.MODELS[model]
    except (KeyError, TypeError):
        raise ValueError("model must be one of %s, got %r" % (", ".join(_core.MODELS), model)) from None
    values = []
    for value, name in ((protons, "protons"), (neutrons, "neutrons"),
                        (model_r0 if r0 is None else r0, "r0")):
        real = _core._as_real(value, name)
        if not (math.isfinite(real) and real > 0.0):
            raise ValueError("%s must be finite and positive, got %r" % (name, real))
        values.append(real)
    # The library's bounds of vorn_compute_energy (beyond them outputs
    # overflow), checked here so that no point fails for the nucleus.
    for real, name, lowest, highest in ((values[0], "protons", 0.0, 1e6), (values[1], "neutrons", 0.0, 1e6),
                                        (values[2], "r0", 1e-3, 1e3)):
        if not lowest <= real <= highest:
            raise ValueError("%s must lie within %g .. %g, got %r" % (name, lowest, highest, real))
    return values[0], values[1], model_id, values[2]


def scan(shapes, outputs=("shape",), n_grid=181, mass_number=None, threads=None,
         fast=False, client=None, as_dataset=False, protons=None, neutrons=None, model="lsd",
         r0=None, micro_settings=None, coordinates=None):
    """Run the library over many shapes on a thread pool.

    ``shapes`` is a sequence of parameter vectors (c, a3, a4, ...), of any
    lengths, or a 2-D numpy array with one vector per row.  ``outputs`` names
    what to compute for each shape, any of:

    * ``"shape"``: :func:`shape` with a z grid of ``n_grid`` points ->
      :class:`ShapeScan` (z_shift, r_theta_0, r_theta_pi [R0]);
    * ``"neck"``: :func:`neck` -> :class:`NeckScan` (neck_found, z_neck,
      r_neck [R0]);
    * ``"observables"``: :func:`observables` with ``mass_number`` ->
      :class:`ObservablesScan` (volume [R0**3], q as n x 6 [R0**(l+3)], the
      fragment split ...);
    * ``"radius_grid"``: :func:`radius_grid` with ``n_grid`` angles ->
      :class:`RadiusGridScan` (theta [rad], r as n x n_grid [R0], z_shift);
    * ``"energy"``: :func:`energy` for ``protons``, ``neutrons``, ``model``
      ("lsd" or "ms") and ``r0`` [fm] (None: the model's) ->
      :class:`EnergyScan` (b_surface, b_coulomb, b_curvature, e_deformation
      [MeV], q20 [b], ..., the heavy and light fragments);
    * ``"micro"``: :func:`micro_energy` for the same nucleus with
      ``micro_settings`` (a :class:`MicroSettings`; None: its defaults) ->
      :class:`MicroScan` (e_shell_n ... e_total [MeV]); local threads only;
    * ``"inertia"``: :func:`inertia` of the shape coordinates ``coordinates``
      ("c", "a3", ... or indices; None: every entry of the longest vector)
      -> :class:`InertiaScan` (m as n x k x k [M R0**2]); local threads only.

    The nucleus of "observables" and "energy": ``protons`` and ``neutrons``
    (None: U-236's 92 and 144), and the mass number ``mass_number`` of
    "observables" follows from them when not given (236 by default).  A
    ``mass_number`` given together with ``protons``/``neutrons`` must equal
    their sum, and with "energy" too it must be the energy's protons +
    neutrons; otherwise ValueError.

    ``threads``: the number of worker threads (None: one per CPU this process
    may run on, up to 64; 1: everything in the calling thread; at most 4 per
    CPU, 4 x os.cpu_count(), else ValueError).  Each worker hands the
    library a whole chunk of shapes in one call, during which it holds no
    GIL, so the threads scale with the cores.

    ``fast=True`` computes "shape" and "radius_grid" on the library's opt-in
    fast path (docs/fast_path.md): same statuses and messages, radii within
    1e-13 relative of the exact ones instead of bit-identical; "neck" and
    "observables" are exact either way.  Ctrl-C (KeyboardInterrupt) stops
    every worker within milliseconds and leaves no thread behind.

    Before anything is allocated the memory the scan needs (results, and per
    thread the library's working arrays, which grow with ``n_grid``) is
    compared with what the machine has available (MemAvailable, or the room
    under the cgroup limit): too little for the threads asked for runs on
    fewer with a RuntimeWarning; too little for one raises MemoryError.

    A shape that the library rejects never raises: its status is recorded
    (per output, and the first nonzero one in :attr:`Scan.status`, with its
    message in :attr:`Scan.messages`), its float results are NaN and its
    integer results (neck_found) 0.  Malformed arguments raise TypeError or
    ValueError before anything runs; ``n_grid`` must be at least 2 and
    ``mass_number`` finite and positive.

    Arrays are numpy arrays (float64, and int32 for status and neck_found)
    when numpy is importable, else ``array.array('d')`` / ``array.array('i')``
    and, for the n x k fields, a list of n ``array.array('d')``.  The results
    are the same whatever the number of threads.

    ``client``: a ``dask.distributed.Client`` (anything else raises
    TypeError): the shapes go in batches to
    the cluster's workers instead of local threads (``threads`` is then
    ignored); the result is the same, bit for bit, also when a worker dies
    during the scan.

    ``as_dataset=True`` returns an ``xarray.Dataset`` on the dimension
    ``row`` instead of a :class:`Scan`: flat variables named as in the
    ``vorn scan`` tool's files (status, z_shift, ..., q1 .. q6, ...) with
    ``units`` and ``long_name``, NaN where a point has no value, the
    parameter vector as coordinates c, a3, ...; "shape" is always computed
    (its status is the Dataset's ``status``).  See :func:`scan_grid` for
    grids and :func:`open_scan` for the tool's files.
    """
    named = tuple(outputs if not isinstance(outputs, str) else (outputs,))
    for local in _LOCAL_OUTPUTS:
        if client is not None and local in named:
            raise ValueError("the %s output runs on local threads, not on a Dask client" % local)
    if as_dataset:
        return _row_dataset(shapes, outputs, n_grid, mass_number, threads, client, fast,
                            (protons, neutrons, model, r0), micro_settings, coordinates)
    given = {"protons": protons, "neutrons": neutrons}  # None where not named
    mass_number, protons, neutrons = _core._nucleus_and_mass(mass_number, protons, neutrons)
    chosen = _as_outputs(outputs)
    nucleus = _as_nucleus(protons, neutrons, model, r0)
    if "energy" in chosen and "observables" in chosen and \
            mass_number != nucleus[0] + nucleus[1]:
        raise ValueError("mass_number %r is not protons + neutrons = %r: give one nucleus"
                         % (mass_number, nucleus[0] + nucleus[1]))
    grid = _core._as_count(n_grid, "n_grid")
    if grid < 2:
        raise ValueError("n_grid must be >= 2, got %d" % grid)
    mass = _as_mass_number(mass_number)
    if not isinstance(fast, bool):
        raise TypeError("fast must be True or False, got %s" % type(fast).__name__)
    workers = _as_threads(threads)
    params = _Params(shapes)
    n = params.n
    inertia = ((_core._coordinate_indices(coordinates, params.stride), mass)
               if "inertia" in chosen else None)
    if client is not None:
        _as_client(client)
        # The gathered results must fit here; the workers check their batches.
        _memory.plan_threads(n, grid, chosen, 1)
        from . import _distributed
        return _distributed.scan_on_client(client, _rows_of(params), chosen, grid, mass, fast,
                                           nucleus=dict(given, model=model, r0=nucleus[3]))
    workers = _affordable_threads(n, grid, chosen, workers)

    batch = _library.get_library().vorn_compute_batch
    tasks = [_new_task(name, n, grid, nucleus, micro_settings, inertia) for name in chosen]
    batch_tasks = [t for t in tasks if getattr(t, "in_batch", True)]
    failures = [dict() for _ in tasks]  # per output: shape index -> message
    # Rows without numpy are separate arrays: one shape per batch call there.
    per_row = any(isinstance(t, _RadiusGridTask) and not t.contiguous for t in tasks)

    def run_batch(lo, hi):
        bufs = [ctypes.create_string_buffer(_MSG * (hi - lo)) if t.has_messages else None
                for t in tasks]
        if batch_tasks:
            out = _library.BatchOutputsStruct()
            for task, buf in zip(tasks, bufs):
                if task in batch_tasks:
                    task.point(out, lo, None if buf is None else ctypes.addressof(buf))
            base, lengths = params.row(lo)
            reason = ctypes.create_string_buffer(_MSG)
            status = batch(base, hi - lo, params.stride, lengths, grid, grid, mass,
                           1 if fast else 0, ctypes.byref(out), _MSG, reason)
            if status == _core.STATUS_NO_MEMORY:
                _core._raise(status, "vorn_compute_batch", _core._message(reason))
            if status:  # the arguments were checked above; this is a fault of the library
                raise RuntimeError("vorn_compute_batch refused a checked batch (status %d: %s)"
                                   % (status, _core._message(reason)))
        for task in tasks:
            if task not in batch_tasks:
                task.compute(params, lo, hi)
        for task, failed, buf in zip(tasks, failures, bufs):
            task.failures(lo, hi, None if buf is None else buf.raw, params.count, failed)

    def run(lo, hi):
        if per_row:
            for i in range(lo, hi):
                run_batch(i, i + 1)
        else:
            run_batch(lo, hi)

    # Small chunks handed out on demand: uneven costs even out, and Ctrl-C
    # stops every worker within a chunk (see _pool).
    if workers == 1 or n <= 1:
        run(0, n)
    else:
        _pool.run_chunks(run, n, min(workers, n))

    # The first failing output, in the order asked for, names the shape's status.
    status = _int_column(n)
    messages = [""] * n
    for task, failed in zip(reversed(tasks), reversed(failures)):
        for i, message in failed.items():
            status[i] = task.status[i]
            messages[i] = message
    _raise_if_out_of_memory(status, messages)
    results = {name: None for name in OUTPUTS}
    for task, failed in zip(tasks, failures):
        results[task.name] = task.finish(sorted(failed))
    return Scan(status, messages, **results)


# --------------------------------------------------------------------------
# Joining the scans of consecutive batches; Datasets
# --------------------------------------------------------------------------

def _rows_of(params):
    """The shapes of a _Params as a 2-D numpy array or a list of float lists."""
    np = _core._np
    if np is not None and isinstance(params.keep, np.ndarray):
        return params.keep
    return [list(params.keep[i * params.stride:i * params.stride + k])
            for i, k in enumerate(params.count)]


def _join(parts):
    np = _core._np
    if np is not None and not isinstance(parts[0], (list, array.array)):
        return np.concatenate(parts)
    joined = type(parts[0])() if not isinstance(parts[0], array.array) else array.array(
        parts[0].typecode)
    for p in parts:
        joined.extend(p)
    return joined


def concatenate(parts):
    """One :class:`Scan` of the scans of consecutive batches, as the scan of
    all their shapes at once would give it."""
    outputs = {}
    for name in OUTPUTS:
        pieces = [getattr(p, name) for p in parts]
        if pieces[0] is None:
            outputs[name] = None
            continue
        kind = type(pieces[0])
        outputs[name] = kind(*[
            getattr(pieces[0], f) if f in ("theta", "coordinates") else _join([getattr(q, f) for q in pieces])
            for f in kind._fields])
    messages = []
    for p in parts:
        messages.extend(p.messages)
    return Scan(_join([p.status for p in parts]), messages, **outputs)


def _with_nucleus(ds, outputs, protons, neutrons, model, r0):
    """The Dataset with the energy's nucleus as attributes (as the tool's HDF5 files)."""
    if "energy" in outputs:
        z, n, _, radius = _as_nucleus(protons, neutrons, model, r0)
        ds.attrs.update({"protons": z, "neutrons": n, "model": model, "r0": radius})
    return ds


def _row_dataset(shapes, outputs, n_grid, mass_number, threads, client, fast, nucleus,
                 micro_settings=None, coordinates=None):
    from . import _dataset
    chosen = _dataset.dataset_outputs(_as_outputs(outputs))
    rows = _rows_of(_Params(shapes))
    protons, neutrons, model, r0 = nucleus
    res = scan(rows, outputs=chosen, n_grid=n_grid, mass_number=mass_number,
               threads=threads, fast=fast, client=client, protons=protons, neutrons=neutrons,
               model=model, r0=r0, micro_settings=micro_settings, coordinates=coordinates)
    mass, z, n = _core._nucleus_and_mass(mass_number, protons, neutrons)
    return _with_nucleus(_dataset.row_dataset(res, rows, n_grid, mass, chosen), chosen,
                         z, n, model, r0)


def scan_grid(axes, fixed=None, outputs=("shape", "neck", "observables"), n_grid=181,
              mass_number=None, threads=None, fast=False, client=None, protons=None,
              neutrons=None, model="lsd", r0=None, micro_settings=None):
    """Scan a grid of shapes; an ``xarray.Dataset`` on the grid's axes.

    ``axes`` maps parameter names (``"c"``, ``"a3"``, ``"a4"``, ...) to the
    values of that axis, in order: the first axis varies slowest, as with
    ``vorn scan --grid``; ``numpy.linspace(start, stop, count)`` gives the
    tool's ``--grid NAME=START:STOP:COUNT`` values exactly.  ``fixed`` maps
    further entries to one value (``{"a3": 0.05}``, as ``--set``); entries
    not named are 0 and ``c`` must be named.  ``outputs``, ``n_grid``,
    ``mass_number``, ``threads``, ``fast``, ``client`` and the nucleus of
    "energy" (``protons``, ``neutrons``, ``model``, ``r0``) as for
    :func:`scan` (the mass number follows from ``protons`` and ``neutrons``).

    The Dataset has one dimension per axis with its values as coordinates
    and, on those dimensions, the variables of the tool's files: ``status``
    (the shape pipeline's, 0 for a valid star-convex shape) and ``message``,
    ``z_shift``, ``r_theta_0``, ``r_theta_pi`` [R0], ``neck_found``,
    ``z_neck``, ``r_neck`` [R0], ``observables_status``, ``volume`` [R0^3],
    ``z_center_of_mass``, ``q1`` .. ``q6`` [R0^(l+3)], the fragment split,
    ``r`` [R0] on the extra dimension ``theta`` [rad] for "radius_grid", and
    for "inertia" (of the axes) ``inertia_status`` and ``m_<a>_<b>`` [M R0^2]
    for every pair of axes a, b in their order (a before or equal to b);
    each with ``units`` and ``long_name``, NaN where a point has no value.
    It round-trips through ``to_netcdf`` (engine h5netcdf), and
    :func:`open_scan` reads the tool's files into the same Dataset.
    """
    from . import _dataset
    # The scan below resolves the nucleus as well, from the same arguments.
    mass, z, n = _core._nucleus_and_mass(mass_number, protons, neutrons)
    if not isinstance(axes, Mapping) or not axes:
        raise TypeError("axes must be a non-empty mapping of parameter names to values")
    fixed = dict(fixed or {})
    overlap = set(axes) & set(fixed)
    if overlap:
        raise ValueError("entries both on an axis and fixed: %s" % ", ".join(sorted(overlap)))
    names, values, vectors = _dataset.grid_vectors(axes, fixed)
    chosen = _dataset.dataset_outputs(_as_outputs(outputs))
    # The inertia of a grid is that of its axes, as the tool's.
    res = scan(vectors, outputs=chosen, n_grid=n_grid, mass_number=mass_number,
               threads=threads, fast=fast, client=client, protons=protons, neutrons=neutrons,
               model=model, r0=r0, micro_settings=micro_settings, coordinates=names)
    ds = _dataset.grid_dataset(res, names, values, fixed, n_grid, mass, chosen)
    return _with_nucleus(ds, chosen, z, n, model, r0)
