"""Analysis of a potential-energy surface held in an ``xarray.Dataset``.

:func:`pes` hands the Dataset's grid to the C library ``libvorn_surface``
(the one implementation, shared with ``vorn pes``) and returns its result,
the same JSON as ``vorn pes --format json`` parsed into Python objects:
``{"axes": [...], "minima": [...], "saddles": [...], "paths": [...],
"barriers": [...], "boundary": [...], "exit_reached": bool}``, each point a
dict with ``coords`` (axis name -> value), ``energy`` and, when the Dataset
has them, ``q20`` and ``q30``.  docs/pes.md describes the methods.

``libvorn_surface`` is looked for through the environment variable
``VORN_SURFACE_LIBRARY``, then beside the libvorn_parameterization in use
(they are built and installed into one directory), then the system loader.
"""

import ctypes
import json
import os
import threading

from ._library import library_path

SURFACE_ENV_VAR = "VORN_SURFACE_LIBRARY"
SURFACE_SONAME = "libvorn_surface.so.1"
EXIT_RULES = {"neck": 0, "far-edge": 1}
DEFAULT_EXIT_NECK = 0.3
# The energies the tool writes, in the order they are chosen by default.
DEFAULT_ENERGIES = ("e_deformation", "e_total")
# A first guess at the text's size; a larger one is asked for when it is short.
INITIAL_JSON_BYTES = 1 << 20
MESSAGE_BYTES = 257
STATUS_COUNT_BELOW_MINIMUM = 5
# The library analyses grids of 1 to this many axes.
MAX_AXES = 6


class SurfaceOptions(ctypes.Structure):
    """``vorn_surface_options_t`` of include/vorn_surface.h."""

    _fields_ = [("exit_rule", ctypes.c_int), ("exit_neck", ctypes.c_double),
                ("least_action", ctypes.c_int), ("zero_point", ctypes.c_double),
                ("min_depth", ctypes.c_double)]


_c_double_p = ctypes.POINTER(ctypes.c_double)
_lock = threading.Lock()
_lib = None


def _declare(lib):
    f = lib.vorn_analyse_surface
    f.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_int), _c_double_p, ctypes.c_char_p,
                  _c_double_p, _c_double_p, _c_double_p, _c_double_p, _c_double_p,
                  ctypes.POINTER(SurfaceOptions), ctypes.c_char_p, ctypes.c_longlong,
                  ctypes.POINTER(ctypes.c_longlong), ctypes.c_int, ctypes.c_char_p]
    f.restype = ctypes.c_int
    return lib


def _candidates():
    path = os.environ.get(SURFACE_ENV_VAR)
    if path:
        return [path]
    out = []
    beside = os.path.dirname(library_path())
    if beside:
        out.append(os.path.join(beside, SURFACE_SONAME))
    out.append(SURFACE_SONAME)
    return out


def surface_library():
    """The loaded ``libvorn_surface``, found on first use."""
    global _lib
    with _lock:
        if _lib is None:
            failures = []
            for candidate in _candidates():
                try:
                    _lib = _declare(ctypes.CDLL(candidate))
                    break
                except (OSError, AttributeError) as exc:
                    failures.append("%s (%s)" % (candidate, exc))
            if _lib is None:
                raise OSError("libvorn_surface not found: " + "; ".join(failures) +
                              " (set %s to its path)" % SURFACE_ENV_VAR)
        return _lib


def _energy_name(ds, energy):
    if energy is not None:
        if energy not in ds.data_vars:
            raise ValueError("the Dataset has no variable %r (it has %s)" % (energy, ", ".join(ds.data_vars)))
        return energy
    for name in DEFAULT_ENERGIES:
        if name in ds.data_vars:
            return name
    raise ValueError("the Dataset has no energy variable (e_deformation or e_total): name one with energy=")


def _checked_axes(ds, name, axes):
    """The grid's axes: the energy's dimensions (all of them, each once, 1 to
    MAX_AXES), each with coordinate values; ValueError naming the fault."""
    dims = tuple(ds[name].dims)
    axes = list(dims if axes is None else axes)
    if not 1 <= len(axes) <= MAX_AXES:
        raise ValueError("the surface takes 1 to %d axes, got %d (%s has dimensions %s)"
                         % (MAX_AXES, len(axes), name, ", ".join(dims) or "none"))
    for a in axes:
        if axes.count(a) > 1:
            raise ValueError("axes names %s twice" % a)
        if a not in dims:
            raise ValueError("axes: %r is no dimension of %s (it has %s)" % (a, name, ", ".join(dims)))
        if a not in ds.coords:
            # Without values, xarray numbers the points 0, 1, ...: the
            # analysis would report positions as coordinates.
            raise ValueError("the axis %s has no coordinate values" % a)
    if len(axes) != len(dims):
        raise ValueError("axes %s leave out dimensions of %s (it has %s)"
                         % (", ".join(axes), name, ", ".join(dims)))
    return axes


def _doubles(np, values):
    array = np.ascontiguousarray(values, dtype=np.float64).ravel()
    return array, array.ctypes.data_as(_c_double_p)


def _on_axes(ds, name, axes):
    """The variable on the grid's axes in their order, or None when absent or on other dimensions."""
    if name not in ds.data_vars or set(ds[name].dims) != set(axes):
        return None
    return ds[name].transpose(*axes).values


def pes(ds, energy=None, axes=None, exit=None, exit_neck=DEFAULT_EXIT_NECK, action=False,
        zero_point=0.0, min_depth=0.0):
    """Minima, saddles, paths and barriers of the surface ``ds[energy]``.

    ``axes``: the grid's dimensions, 1 to 6 (default: the energy variable's,
    in its order), each with coordinate values in any order; ``energy``: the variable (default ``e_deformation``, else
    ``e_total``).  Points whose ``status`` or ``energy_status`` is nonzero,
    and NaN energies, are walls.  ``q20``, ``q30``, the neck radius
    ``r_neck`` [R0] and, with ``action=True``, the inertia ``m_<a>_<b>`` are
    read from the variables of those names.  ``exit``: ``"neck"`` (neck
    radius <= ``exit_neck`` or a failed shape next along the first axis;
    the default when ``r_neck`` is present) or ``"far-edge"`` (the last value
    of the first axis).  Raises ValueError for a surface the library refuses.
    """
    import numpy as np

    name = _energy_name(ds, energy)
    axes = _checked_axes(ds, name, axes)
    # The library takes increasing axes; a grid scanned downwards, or in any
    # order, is the same surface (as vorn pes reads a file in any order).
    ds = ds.sortby(axes)
    values = np.array(ds[name].transpose(*axes).values, dtype=np.float64)
    for status in ("status", "energy_status"):
        flags = _on_axes(ds, status, axes)
        if flags is not None:
            values[np.asarray(flags) != 0] = np.nan
    neck = _on_axes(ds, "r_neck", axes)
    rule = exit if exit is not None else ("far-edge" if neck is None else "neck")
    if rule not in EXIT_RULES:
        raise ValueError("exit must be 'neck' or 'far-edge', not %r" % (rule,))

    keep = []  # the arrays handed to C must outlive the call

    def pointer(array):
        if array is None:
            return None
        a, p = _doubles(np, array)
        keep.append(a)
        return p

    inertia = None
    if action:
        parts = []
        for i, a in enumerate(axes):
            for b in axes[i:]:
                m = _on_axes(ds, "m_%s_%s" % (a, b), axes)
                m = m if m is not None else _on_axes(ds, "m_%s_%s" % (b, a), axes)
                if m is None:
                    raise ValueError("action=True needs the inertia variable m_%s_%s" % (a, b))
                parts.append(np.ascontiguousarray(m, dtype=np.float64).ravel())
        inertia = np.concatenate(parts)
    sizes = (ctypes.c_int * len(axes))(*[ds.sizes[a] for a in axes])
    axis_values = np.concatenate([np.asarray(ds[a].values, dtype=np.float64) for a in axes])
    options = SurfaceOptions(EXIT_RULES[rule], float(exit_neck), int(bool(action)), float(zero_point),
                             float(min_depth))
    args = [len(axes), sizes, pointer(axis_values), ",".join(axes).encode(), pointer(values),
            pointer(_on_axes(ds, "q20", axes)), pointer(_on_axes(ds, "q30", axes)), pointer(neck),
            pointer(inertia), ctypes.byref(options)]
    lib = surface_library()
    size = ctypes.c_longlong(INITIAL_JSON_BYTES)
    msg = ctypes.create_string_buffer(MESSAGE_BYTES)
    while True:
        text = ctypes.create_string_buffer(size.value)
        status = lib.vorn_analyse_surface(*args, text, size.value, ctypes.byref(size), MESSAGE_BYTES, msg)
        if status != STATUS_COUNT_BELOW_MINIMUM:
            break
    if status != 0:
        raise ValueError(msg.value.decode(errors="replace"))
    return json.loads(text.value.decode())
