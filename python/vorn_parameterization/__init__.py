"""Python bindings of libvorn_parameterization (pure ctypes).

Axially symmetric nuclear shapes given by a parameter vector
``params = (c, a3, a4, a5, ...)``: the elongation c and the deformation
coefficients of the profile rho(z)**2 = f(u)/c, u = (z - z_shift)/c,
f(u) = 1 - u**2 - sum[a_2i cos((i - 1/2) pi u) + a_2i+1 sin(i pi u)].
Lengths are in units of R0 (the radius of the sphere of equal volume),
angles in radians, the polar angle theta measured from the +z axis.

One function per C entry of the library:

=================  ==============================================  ===============
function           C entry                                         result
=================  ==============================================  ===============
``a2``             ``vorn_a2``                                     float
``z_shift``        ``vorn_z_shift``                                float [R0]
``rho_profile``    ``vorn_compute_rho_profile``                    RhoProfile
``radius_at``      ``vorn_compute_radius_and_derivative_at_thetas`` Radii
``shape``          ``vorn_compute_shape``                          Shape
``neck``           ``vorn_compute_neck``                           Neck
``radius_grid``    ``vorn_compute_radius_grid``                    RadiusGrid
``observables``    ``vorn_compute_observables``                    Observables
``energy``         ``vorn_compute_energy``                         Energy
``inertia``        ``vorn_compute_inertia``                        Inertia
``levels``         ``vorn_compute_levels`` (libvorn_micro)         Levels
``micro_energy``   ``vorn_compute_micro_energy`` (libvorn_micro)   MicroEnergy
=================  ==============================================  ===============

:func:`scan` runs the library over many shapes on a thread pool (or, with
``client=``, on a Dask cluster) and returns one array per result field, or
with ``as_dataset=True`` an ``xarray.Dataset``; :func:`scan_grid` scans a
grid into a Dataset on its axes, and :func:`open_scan` reads the files of the
``vorn scan`` tool into the same Dataset.  :func:`library_version` is the
version of the library in use.  :func:`pes` analyses a potential-energy
surface in a Dataset (minima, saddles, fission paths, barriers) with
libvorn_surface, as ``vorn pes`` does.

Nonzero library statuses raise :class:`VornError` (``status``, ``message``;
status 6, no memory, the subclass :class:`VornMemoryError`, also a
MemoryError); malformed arguments raise ``TypeError``/``ValueError`` before
the library is called, and a request too large for the machine's memory
``MemoryError``.  A damaged scan file raises :class:`ScanFileError`.  Array results are numpy arrays when numpy is importable, else
``array.array('d')``.

The shared library is found through the environment variable
``VORN_PARAMETERIZATION_LIBRARY``, then a copy next to this package (the one
an installed wheel carries), the repository's build tree, the system loader
and installed copies (see :func:`load_library`); it is loaded on first use.
"""

from ._core import (
    MESSAGE_BUFFER_SIZE,
    STATUS_BAD_COUNT,
    STATUS_NO_MEMORY,
    STATUS_BEAK,
    STATUS_DESCRIPTIONS,
    STATUS_INVALID_GRID,
    STATUS_INVALID_PARAMS,
    STATUS_NOT_STAR_CONVEX,
    STATUS_NO_MEMORY,
    STATUS_OK,
    MODELS,
    Energy,
    Inertia,
    Neck,
    Observables,
    Radii,
    RadiusGrid,
    RhoProfile,
    LibraryVersion,
    Shape,
    VornError,
    VornMemoryError,
    a2,
    library_version,
    energy,
    inertia,
    neck,
    observables,
    radius_at,
    radius_grid,
    rho_profile,
    shape,
    z_shift,
)
from ._scan import (
    OUTPUTS,
    NeckScan,
    EnergyScan,
    InertiaScan,
    ObservablesScan,
    RadiusGridScan,
    Scan,
    ShapeScan,
    scan,
    scan_grid,
)
from ._scan_files import ScanFileError, open_scan
from ._pes import pes
from ._micro import Levels, MicroEnergy, MicroScan, MicroSettings, levels, micro_energy
from ._library import ENV_VAR, LibraryNotFoundError, library_path, load_library

__version__ = "1.2.0"

__all__ = [
    "a2", "z_shift", "rho_profile", "radius_at", "shape", "neck", "radius_grid",
    "observables", "energy", "scan", "scan_grid", "open_scan", "pes", "inertia",
    "RhoProfile", "Radii", "Shape", "Neck", "RadiusGrid", "Observables", "Energy", "Inertia", "MODELS",
    "Scan", "ShapeScan", "NeckScan", "ObservablesScan", "RadiusGridScan", "EnergyScan",
    "InertiaScan", "OUTPUTS",
    "VornError", "VornMemoryError", "ScanFileError", "LibraryNotFoundError", "load_library", "library_path", "ENV_VAR",
    "library_version", "LibraryVersion",
    "levels", "micro_energy", "Levels", "MicroEnergy", "MicroScan", "MicroSettings",
    "STATUS_OK", "STATUS_INVALID_GRID", "STATUS_NOT_STAR_CONVEX", "STATUS_INVALID_PARAMS",
    "STATUS_BEAK", "STATUS_BAD_COUNT", "STATUS_NO_MEMORY", "STATUS_DESCRIPTIONS", "MESSAGE_BUFFER_SIZE",
    "__version__",
]
