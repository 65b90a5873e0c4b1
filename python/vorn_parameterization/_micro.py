"""The microscopic energy: libvorn_micro, loaded beside libvorn_parameterization.

libvorn_micro is looked for, in this order:

1. the file named by the environment variable ``VORN_MICRO_LIBRARY`` (when
   set, it must load: a bad value is an error);
2. beside the libvorn_parameterization in use (its directory, and the
   ``vorn_micro_mod`` directory under it, where a build tree keeps it);
3. the system loader: ``libvorn_micro.so.1``.

It is loaded lazily, once, after libvorn_parameterization (which it needs).
"""

import ctypes
import math
import os
import threading
from typing import NamedTuple, Optional, Sequence

from . import _core
from . import _library

MICRO_ENV_VAR = "VORN_MICRO_LIBRARY"
MICRO_SONAME = "libvorn_micro.so.1"
NEUTRON = 0
PROTON = 1
KINDS = {"neutron": NEUTRON, "proton": PROTON}

_MICRO_FIELDS = ("e_deformation", "e_shell_n", "e_shell_p", "e_pair_n", "e_pair_p", "gap_n",
                 "gap_p", "fermi_n", "fermi_p", "e_micro", "e_total")


class MicroEnergyStruct(ctypes.Structure):
    """``vorn_micro_energy_t`` of include/vorn_micro.h, field for field."""

    _fields_ = [(name, ctypes.c_double) for name in _MICRO_FIELDS]


_c_double_p = _library.c_double_p
_c_int_p = _library.c_int_p
_SETTINGS = (ctypes.c_int, ctypes.c_double, ctypes.c_double, ctypes.c_int, ctypes.c_double)
ENTRIES = (
    ("vorn_micro_level_count", ctypes.c_int, (ctypes.c_int,)),
    ("vorn_micro_hbar_omega0", ctypes.c_double, (ctypes.c_int,)),
    ("vorn_compute_levels", ctypes.c_int,
     (_c_double_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int) + _SETTINGS
     + (ctypes.c_int, _c_int_p, _c_double_p, _c_int_p, _c_int_p, _c_double_p, _c_double_p,
        _c_double_p, ctypes.c_int, ctypes.c_char_p)),
    ("vorn_compute_micro_energy", ctypes.c_int,
     (_c_double_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_double)
     + _SETTINGS + (ctypes.POINTER(MicroEnergyStruct), ctypes.c_int, ctypes.c_char_p)),
)


def _declare(lib):
    for name, restype, argtypes in ENTRIES:
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


def load_micro_library(env=None):
    """Find, load and declare libvorn_micro; raises LibraryNotFoundError naming every place tried."""
    env = os.environ if env is None else env
    path = env.get(MICRO_ENV_VAR)
    if path:
        try:
            return _declare(ctypes.CDLL(path))
        except (OSError, AttributeError) as exc:
            raise _library.LibraryNotFoundError(
                "cannot load libvorn_micro from %s=%r: %s" % (MICRO_ENV_VAR, path, exc)) from exc
    shape_library = _library.library_path()
    here = os.path.dirname(os.path.abspath(shape_library)) if os.sep in shape_library else ""
    candidates = [os.path.join(d, MICRO_SONAME)
                  for d in (here, os.path.join(here, "vorn_micro_mod")) if d]
    candidates = [c for c in candidates if os.path.isfile(c)] + [MICRO_SONAME]
    failures = []
    for candidate in candidates:
        try:
            return _declare(ctypes.CDLL(candidate))
        except (OSError, AttributeError) as exc:
            failures.append("%s (%s)" % (candidate, exc))
    raise _library.LibraryNotFoundError(
        "libvorn_micro not found: %s not set; tried %s. Set %s to the path of libvorn_micro.so."
        % (MICRO_ENV_VAR, "; ".join(failures), MICRO_ENV_VAR))


_lock = threading.Lock()
_lib = None


def get_micro_library():
    """The process-wide libvorn_micro, loaded on first use."""
    global _lib
    if _lib is None:
        with _lock:
            if _lib is None:
                _lib = load_micro_library()
    return _lib


class MicroSettings(NamedTuple):
    """Settings of the microscopic energy: oscillator shells ``n_max`` (2..30),
    ``hbar_omega0`` [MeV] (None: 41 A**(-1/3)), Strutinsky width ``gamma``
    [hbar omega0], curvature-correction ``order`` (even) and smoothing ``cut``
    [hbar omega0 above the Fermi level; 0: every level]."""
    n_max: int = 12
    hbar_omega0: Optional[float] = None
    gamma: float = 1.2
    order: int = 6
    cut: float = 0.0


class Levels(NamedTuple):
    """Single-particle levels of one kind, ascending, one per Kramers pair:
    energies [MeV], omega2 (2 Omega), parity (+1/-1, 0 for mass-asymmetric
    shapes), v2 (BCS occupations), and the BCS fermi level and gap [MeV]."""
    energies: object
    omega2: object
    parity: object
    v2: object
    fermi: float
    gap: float


class MicroEnergy(NamedTuple):
    """Energy relative to the spherical liquid drop and its parts [MeV]:
    e_deformation (the liquid drop's), Strutinsky e_shell_n/p, BCS e_pair_n/p,
    gaps gap_n/p (0: collapsed), Fermi levels fermi_n/p, e_micro (the four
    corrections) and e_total = e_deformation + e_micro."""
    e_deformation: float
    e_shell_n: float
    e_shell_p: float
    e_pair_n: float
    e_pair_p: float
    gap_n: float
    gap_p: float
    fermi_n: float
    fermi_p: float
    e_micro: float
    e_total: float


def _nucleon_count(value, name):
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return _core._as_count(value, name)


def _settings(settings, mass_number):
    """The C arguments of the settings, checked for type; None for hbar omega0 -> 41 A^(-1/3)."""
    s = MicroSettings() if settings is None else MicroSettings(*settings)
    # The library's own 41 A^(-1/3), to the bit, unless given.
    hbar_omega0 = (get_micro_library().vorn_micro_hbar_omega0(mass_number)
                   if s.hbar_omega0 is None else _core._as_real(s.hbar_omega0, "hbar_omega0"))
    return (_core._as_count(s.n_max, "n_max"), hbar_omega0, _core._as_real(s.gamma, "gamma"),
            _core._as_count(s.order, "order"), _core._as_real(s.cut, "cut"))


def levels(params: Sequence[float], protons: int = 92, neutrons: int = 144,
           kind: str = "neutron", settings: Optional[MicroSettings] = None) -> Levels:
    """Woods-Saxon single-particle levels of ``kind`` ("neutron" or "proton")
    in the shape, with BCS occupations, Fermi level and gap.  Wraps
    ``vorn_compute_levels``; raises VornError for a nonzero status (3: bad
    settings, Z or N < 2, a shape too deformed for the basis, a Fermi level in
    the continuum; 1, 3, 4: the shape's validation)."""
    if kind not in KINDS:
        raise ValueError("kind must be 'neutron' or 'proton', got %r" % (kind,))
    p = _core._as_doubles(params, "params")
    z = _nucleon_count(protons, "protons")
    n = _nucleon_count(neutrons, "neutrons")
    args = _settings(settings, z + n)
    lib = get_micro_library()
    capacity = max(lib.vorn_micro_level_count(args[0]), 1)
    energies, e_ptr = _core._new_output(capacity)
    v2, v2_ptr = _core._new_output(capacity)
    omega2 = (ctypes.c_int * capacity)()
    parity = (ctypes.c_int * capacity)()
    count = ctypes.c_int(0)
    fermi = ctypes.c_double(0.0)
    gap = ctypes.c_double(0.0)
    buf = ctypes.create_string_buffer(_core.MESSAGE_BUFFER_SIZE)
    status = lib.vorn_compute_levels(p.ptr, p.n, z, n, KINDS[kind], *args, capacity,
                                     ctypes.byref(count), e_ptr, omega2, parity, v2_ptr,
                                     ctypes.byref(fermi), ctypes.byref(gap),
                                     _core.MESSAGE_BUFFER_SIZE, buf)
    if status:
        _core._raise(status, "vorn_compute_levels", _core._message(buf))
    k = count.value
    return Levels(energies[:k], list(omega2[:k]), list(parity[:k]), v2[:k], fermi.value, gap.value)


def micro_energy(params: Sequence[float], protons: int = 92, neutrons: int = 144,
                 model: str = "lsd", r0: Optional[float] = None,
                 settings: Optional[MicroSettings] = None) -> MicroEnergy:
    """Microscopic-macroscopic energy of the nucleus in the shape relative to
    the spherical liquid drop ("lsd" or "ms", radius constant ``r0`` [fm],
    None: the model's), with all its parts [MeV].  Wraps
    ``vorn_compute_micro_energy``; raises VornError as :func:`levels` and
    :func:`energy` do."""
    try:
        model_id, model_r0 = _core.MODELS[model]
    except (KeyError, TypeError):
        raise ValueError("model must be one of %s, got %r" % (", ".join(_core.MODELS), model)) from None
    p = _core._as_doubles(params, "params")
    z = _nucleon_count(protons, "protons")
    n = _nucleon_count(neutrons, "neutrons")
    radius_constant = model_r0 if r0 is None else _core._as_real(r0, "r0")
    out = MicroEnergyStruct()
    buf = ctypes.create_string_buffer(_core.MESSAGE_BUFFER_SIZE)
    status = get_micro_library().vorn_compute_micro_energy(
        p.ptr, p.n, z, n, model_id, radius_constant, *_settings(settings, z + n),
        ctypes.byref(out), _core.MESSAGE_BUFFER_SIZE, buf)
    if status:
        _core._raise(status, "vorn_compute_micro_energy", _core._message(buf))
    return MicroEnergy(*(getattr(out, name) for name in _MICRO_FIELDS))


class MicroScan(NamedTuple):
    """The "micro" output of :func:`scan`: per shape the status and the
    fields of :class:`MicroEnergy` [MeV], NaN where the status is nonzero."""
    status: object
    e_deformation: object
    e_shell_n: object
    e_shell_p: object
    e_pair_n: object
    e_pair_p: object
    gap_n: object
    gap_p: object
    fermi_n: object
    fermi_p: object
    e_micro: object
    e_total: object


class MicroTask:
    """vorn_compute_micro_energy shape by shape, on the scan's threads (each
    call, tens of milliseconds, runs without the GIL)."""
    name = "micro"
    in_batch = False
    has_messages = False

    def __init__(self, n, n_grid, nucleus, settings):
        from . import _scan
        self.status = _scan._int_column(n)
        self.structs = (MicroEnergyStruct * n)()
        self.messages = {}
        self.protons, self.neutrons = (_nucleon_count(nucleus[0], "protons"),
                                       _nucleon_count(nucleus[1], "neutrons"))
        self.model, self.r0 = nucleus[2], nucleus[3]
        self.args = _settings(settings, self.protons + self.neutrons)

    def point(self, out, lo, buf):  # not part of the batch entry
        return None

    def compute(self, params, lo, hi):
        fn = get_micro_library().vorn_compute_micro_energy
        size = ctypes.sizeof(MicroEnergyStruct)
        buf = ctypes.create_string_buffer(_core.MESSAGE_BUFFER_SIZE)
        for i in range(lo, hi):
            base, _ = params.row(i)
            count = params.count[i]
            status = fn(ctypes.cast(base, _c_double_p) if count else None, count, self.protons,
                        self.neutrons, self.model, self.r0, *self.args,
                        ctypes.cast(ctypes.addressof(self.structs) + i * size,
                                    ctypes.POINTER(MicroEnergyStruct)),
                        _core.MESSAGE_BUFFER_SIZE, buf)
            self.status[i] = status
            if status:
                self.messages[i] = _core._message(buf)

    def failures(self, lo, hi, buf, count, failed):
        for i in range(lo, hi):
            if self.status[i]:
                failed[i] = self.messages.get(i, "")

    def finish(self, failed):
        np = _core._np
        fields = {}
        for name in _MICRO_FIELDS:
            values = [math.nan if self.status[i] else getattr(s, name)
                      for i, s in enumerate(self.structs)]
            fields[name] = (np.asarray(values, dtype=np.float64) if np is not None
                            else __import__("array").array("d", values))
        del self.structs
        return MicroScan(self.status, **fields)
