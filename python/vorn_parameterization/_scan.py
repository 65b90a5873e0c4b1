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

OUTPUTS = ("shape", "neck", "observables", "radius_grid")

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


class Scan(NamedTuple):
    """Result of :func:`scan`.

    status: per shape, the first nonzero status among the chosen outputs in
    the order they were given (0 when all succeeded); messages: per shape,
    the message that goes with that status ("" on success); shape, neck,
    observables, radius_grid: the per-output results (:class:`ShapeScan`,
    :class:`NeckScan`, :class:`ObservablesScan`, :class:`RadiusGridScan`),
    None for an output not asked for.
    """
    status: Column
    messages: List[str]
    shape: Optional[ShapeScan]
    neck: Optional[NeckScan]
    observables: Optional[ObservablesScan]
    radius_grid: Optional[RadiusGridScan]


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
# The C entries, declared again for the scan
# --------------------------------------------------------------------------

# The worker threads pass plain integer addresses (base + row offset) into the
# result arrays: int arithmetic is the cheapest way to point at row i, and
# every moment a thread spends in Python between two foreign calls holds the
# GIL that the other threads wait for.  So scan uses private copies of the
# entries (lib[name] makes a new function object; the declarations of
# _library stay as they are) whose pointer arguments are void pointers.
_VP = ctypes.c_void_p
_INT = ctypes.c_int
_SCAN_ENTRIES = {
    "vorn_compute_shape": (_VP, _INT, _INT, _VP, _VP, _VP, _INT, _VP),
    "vorn_compute_neck": (_VP, _INT, _VP, _VP, _VP),
    "vorn_compute_observables": (_VP, _INT, ctypes.c_double, _VP, _INT, _VP),
    "vorn_compute_radius_grid": (_VP, _INT, _INT, _VP, _VP, _INT, _VP),
}


def _entry(lib, name):
    fn = lib[name]
    fn.restype = ctypes.c_int
    fn.argtypes = _SCAN_ENTRIES[name]
    return fn


# --------------------------------------------------------------------------
# Input
# --------------------------------------------------------------------------

class _Params:
    """The shapes as C arrays: ``address[i]`` (None when empty) and ``count[i]``."""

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
            base = self.keep.ctypes.data
            self.address = [base + i * width * _DOUBLE if width else None for i in range(self.n)]
            self.count = [width] * self.n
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
        self.keep = [_core._as_doubles(v, "shapes[%d]" % i) for i, v in enumerate(items)]
        self.n = len(self.keep)
        self.address = [ctypes.cast(d.ptr, ctypes.c_void_p).value if d.n else None
                        for d in self.keep]
        self.count = [d.n for d in self.keep]


# --------------------------------------------------------------------------
# One output each: allocate, compute one shape, finish
# --------------------------------------------------------------------------

class _Task:
    """One output: ``run`` computes shape i into row i and returns the status."""

    @staticmethod
    def message(status, buf, count):
        """The message of a failure: the library's (a description when it gave none)."""
        return _core._message(buf) or _core.STATUS_DESCRIPTIONS.get(status, "unknown status")


class _ShapeTask(_Task):
    name = "shape"

    def __init__(self, lib, n, n_grid, mass_number):
        self.fn = _entry(lib, "vorn_compute_shape")
        self.n_grid = n_grid
        self.status = _int_column(n)
        self.columns = [_float_column(n) for _ in range(3)]
        self.bases = [_address(c) for c in self.columns]

    def run(self, i, ptr, count, buf):
        off = i * _DOUBLE
        zs, r0, rpi = self.bases
        status = self.fn(ptr, count, self.n_grid, zs + off, r0 + off, rpi + off,
                         _core.MESSAGE_BUFFER_SIZE, buf)
        self.status[i] = status
        return status

    def finish(self, failed):
        for c in self.columns:
            _set_nan(c, failed)
        return ShapeScan(self.status, *self.columns)


class _NeckTask(_Task):
    name = "neck"

    def __init__(self, lib, n, n_grid, mass_number):
        self.fn = _entry(lib, "vorn_compute_neck")
        self.status = _int_column(n)
        self.found = _int_column(n)
        self.z_neck = _float_column(n)
        self.r_neck = _float_column(n)
        self.bases = (_address(self.z_neck), _address(self.r_neck), _address(self.found))

    def run(self, i, ptr, count, buf):
        zn, rn, found = self.bases
        status = self.fn(ptr, count, zn + i * _DOUBLE, rn + i * _DOUBLE,
                         found + i * ctypes.sizeof(ctypes.c_int))
        self.status[i] = status
        return status

    @staticmethod
    def message(status, buf, count):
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

    def __init__(self, lib, n, n_grid, mass_number):
        self.fn = _entry(lib, "vorn_compute_observables")
        self.mass_number = mass_number
        self.status = _int_column(n)
        self.structs = (_library.ObservablesStruct * n)()
        self.base = ctypes.addressof(self.structs)

    def run(self, i, ptr, count, buf):
        status = self.fn(ptr, count, self.mass_number, self.base + i * self._SIZE,
                         _core.MESSAGE_BUFFER_SIZE, buf)
        self.status[i] = status
        return status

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

    def __init__(self, lib, n, n_grid, mass_number):
        self.fn = _entry(lib, "vorn_compute_radius_grid")
        self.n_grid = n_grid
        self.status = _int_column(n)
        self.r = _float_matrix(n, n_grid)
        self.rows = _row_addresses(self.r, n, n_grid)
        self.z_shift = _float_column(n)
        self.zs_base = _address(self.z_shift)

    def run(self, i, ptr, count, buf):
        status = self.fn(ptr, count, self.n_grid, self.rows[i], self.zs_base + i * _DOUBLE,
                         _core.MESSAGE_BUFFER_SIZE, buf)
        self.status[i] = status
        return status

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


_TASKS = {"shape": _ShapeTask, "neck": _NeckTask, "observables": _ObservablesTask,
          "radius_grid": _RadiusGridTask}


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


# Between two foreign calls each thread needs the GIL for about 2 us, and every
# hand-over of the GIL waits for a sleeping thread to wake up, so the threads
# soon queue for it: a vorn_compute_shape of 181 points (~90 us) ran fastest
# with 4 threads (3.4 times one thread) and slower with 8 or 16, although the
# library itself, called from C threads, keeps scaling past 8.
DEFAULT_MAX_THREADS = 4


def _default_threads():
    try:
        cpus = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        cpus = os.cpu_count() or 1
    return max(1, min(cpus, DEFAULT_MAX_THREADS))


def _as_threads(threads):
    if threads is None:
        return _default_threads()
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError("threads must be None or an integer, got %s" % type(threads).__name__)
    if threads < 1:
        raise ValueError("threads must be at least 1, got %d" % threads)
    return int(threads)


def _affordable_threads(n, n_grid, outputs, threads):
    """``threads``, or fewer with a RuntimeWarning when the machine lacks the
    memory for that many; MemoryError when the scan does not fit at all."""
    affordable, reason = _memory.plan_threads(n, n_grid, outputs, threads)
    if reason:
        warnings.warn(reason, RuntimeWarning, stacklevel=3)
    return affordable


def _as_mass_number(mass_number):
    # The library refuses such a mass number shape by shape (status 3); one
    # ValueError up front says it once, before any work.
    mass = _core._as_real(mass_number, "mass_number")
    if not (math.isfinite(mass) and mass > 0.0):
        raise ValueError("mass_number must be finite and positive, got %r" % mass)
    return mass


def scan(shapes, outputs=("shape",), n_grid=181, mass_number=236.0, threads=None) -> Scan:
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
      :class:`RadiusGridScan` (theta [rad], r as n x n_grid [R0], z_shift).

    ``threads``: the number of worker threads (None: one per CPU this process
    may run on, at most 4, since the threads share the GIL between calls; 1:
    everything in the calling thread).  Ctrl-C (KeyboardInterrupt) stops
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
    """
    chosen = _as_outputs(outputs)
    grid = _core._as_count(n_grid, "n_grid")
    if grid < 2:
        raise ValueError("n_grid must be >= 2, got %d" % grid)
    mass = _as_mass_number(mass_number)
    workers = _as_threads(threads)
    params = _Params(shapes)
    n = params.n
    workers = _affordable_threads(n, grid, chosen, workers)

    lib = _library.get_library()
    tasks = [_TASKS[name](lib, n, grid, mass) for name in chosen]
    failures = [dict() for _ in tasks]  # per output: shape index -> message

    def run(lo, hi):
        buf = ctypes.create_string_buffer(_core.MESSAGE_BUFFER_SIZE)
        buf_address = ctypes.addressof(buf)
        address, count = params.address, params.count
        for i in range(lo, hi):
            for task, failed in zip(tasks, failures):
                status = task.run(i, address[i], count[i], buf_address)
                if status:
                    failed[i] = task.message(status, buf, count[i])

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
    results = {name: None for name in OUTPUTS}
    for task, failed in zip(tasks, failures):
        results[task.name] = task.finish(sorted(failed))
    return Scan(status, messages, **results)
