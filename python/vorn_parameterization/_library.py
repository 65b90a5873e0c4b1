"""Finding and loading libvorn_parameterization, and declaring its C entries.

The library is looked for, in this order:

1. the file named by the environment variable ``VORN_PARAMETERIZATION_LIBRARY``
   (when the variable is set, it must name a loadable library: a bad value is
   an error, not a reason to fall back to another copy);
2. a copy next to the package: ``libvorn_parameterization.so.1``,
   ``libvorn_parameterization.so`` or any ``libvorn_parameterization.so.*``
   file in the package directory;
3. the build tree of the README's build command when the package is used
   from its repository (uninstalled or ``pip install -e``):
   ``<repository>/build/release/src/libvorn_parameterization.so.1``;
4. the system loader: ``libvorn_parameterization.so.1`` through the dynamic
   loader's search path (``LD_LIBRARY_PATH``, the ld.so cache, default
   directories), then whatever ``ctypes.util.find_library`` reports;
5. an installed copy the loader does not know of: the ``libdir`` of
   pkg-config's ``vorn_parameterization`` (a ``cmake --install`` prefix on
   ``PKG_CONFIG_PATH``), then ``/usr/local/lib`` (the default prefix, which
   the loader only searches once ``ldconfig`` has run).

The library is loaded lazily, on the first call that needs it, and once.
"""

import ctypes
import ctypes.util
import glob
import os
import shutil
import subprocess
import sysconfig
import threading

ENV_VAR = "VORN_PARAMETERIZATION_LIBRARY"
SONAME = "libvorn_parameterization.so.1"
LINKER_NAME = "libvorn_parameterization.so"
PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
# python/vorn_parameterization -> the repository root, when used from a checkout.
BUILD_TREE_LIBRARY = os.path.join(os.path.dirname(os.path.dirname(PACKAGE_DIR)),
                                  "build", "release", "src", SONAME)
DEFAULT_INSTALL_DIRS = ("/usr/local/lib", "/usr/local/lib64")

c_double_p = ctypes.POINTER(ctypes.c_double)
c_int_p = ctypes.POINTER(ctypes.c_int)


class ObservablesStruct(ctypes.Structure):
    """``vorn_observables_t`` of the C header, field for field (native alignment)."""

    _fields_ = [
        ("volume", ctypes.c_double),
        ("z_center_of_mass", ctypes.c_double),
        ("q", ctypes.c_double * 6),
        ("neck_found", ctypes.c_int),
        ("z_neck", ctypes.c_double),
        ("r_neck", ctypes.c_double),
        ("volume_left", ctypes.c_double),
        ("volume_right", ctypes.c_double),
        ("fraction_left", ctypes.c_double),
        ("fraction_right", ctypes.c_double),
        ("mass_left", ctypes.c_double),
        ("mass_right", ctypes.c_double),
        ("z_left", ctypes.c_double),
        ("z_right", ctypes.c_double),
        ("r12", ctypes.c_double),
    ]


# vorn_energy_t's members in its order, lengths in fm named with _fm as
# everywhere in Python (and in Fortran and the tool's columns).
ENERGY_FIELDS_HEAD = (
    "b_surface", "b_coulomb", "b_curvature", "e_surface_sphere", "e_coulomb_sphere",
    "e_curvature_sphere", "e_surface", "e_coulomb", "e_curvature", "e_deformation",
    "mass_number", "r0", "radius_fm", "q20", "q30", "q40", "beta2", "beta3", "beta4")
ENERGY_FIELDS_TAIL = ("a_heavy", "a_light", "z_heavy", "z_light", "r12_fm", "r_neck_fm",
                      "z_neck_fm")


class EnergyStruct(ctypes.Structure):
    """``vorn_energy_t`` of the C header, field for field (native alignment)."""

    _fields_ = ([(name, ctypes.c_double) for name in ENERGY_FIELDS_HEAD]
                + [("neck_found", ctypes.c_int), ("heavy_side", ctypes.c_int)]
                + [(name, ctypes.c_double) for name in ENERGY_FIELDS_TAIL])


class BatchOutputsStruct(ctypes.Structure):
    """``vorn_batch_outputs_t`` of the C header: where vorn_compute_batch writes.

    Plain addresses (0 for NULL), so that a scan can point each field at row
    ``lo`` of its result arrays with integer arithmetic.
    """

    _fields_ = [(name, ctypes.c_void_p) for name in (
        "shape_status", "z_shift", "r_theta_0", "r_theta_pi", "shape_msg",
        "grid_status", "r", "grid_z_shift", "grid_msg",
        "neck_status", "neck_found", "z_neck", "r_neck",
        "observables_status", "observables", "observables_msg")]


# (name, restype, argtypes) of the C entries, in header order.
ENTRIES = (
    ("vorn_a2", ctypes.c_double, (c_double_p, ctypes.c_int)),
    ("vorn_z_shift", ctypes.c_double, (c_double_p, ctypes.c_int)),
    ("vorn_compute_rho_profile", ctypes.c_int,
     (c_double_p, ctypes.c_int, ctypes.c_int, c_double_p, c_double_p, c_double_p,
      ctypes.c_int, ctypes.c_char_p)),
    ("vorn_compute_radius_and_derivative_at_thetas", ctypes.c_int,
     (c_double_p, ctypes.c_int, c_double_p, ctypes.c_int, c_double_p, c_double_p,
      ctypes.c_double)),
    ("vorn_compute_shape", ctypes.c_int,
     (c_double_p, ctypes.c_int, ctypes.c_int, c_double_p, c_double_p, c_double_p,
      ctypes.c_int, ctypes.c_char_p)),
    ("vorn_compute_neck", ctypes.c_int,
     (c_double_p, ctypes.c_int, c_double_p, c_double_p, c_int_p)),
    ("vorn_compute_radius_grid", ctypes.c_int,
     (c_double_p, ctypes.c_int, ctypes.c_int, c_double_p, c_double_p, ctypes.c_int,
      ctypes.c_char_p)),
    ("vorn_compute_observables", ctypes.c_int,
     (c_double_p, ctypes.c_int, ctypes.c_double, ctypes.POINTER(ObservablesStruct),
      ctypes.c_int, ctypes.c_char_p)),
    ("vorn_compute_energy", ctypes.c_int,
     (c_double_p, ctypes.c_int, ctypes.c_double, ctypes.c_double, ctypes.c_int,
      ctypes.c_double, ctypes.POINTER(EnergyStruct), ctypes.c_int, ctypes.c_char_p)),
    ("vorn_compute_inertia", ctypes.c_int,
     (c_double_p, ctypes.c_int, c_int_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
      c_double_p, c_double_p, ctypes.c_int, ctypes.c_char_p)),
    ("vorn_library_version", ctypes.c_int, (c_int_p, c_int_p, c_int_p)),
    ("vorn_fast_compute_radius_grid", ctypes.c_int,
     (c_double_p, ctypes.c_int, ctypes.c_int, c_double_p, c_double_p, ctypes.c_int,
      ctypes.c_char_p)),
    ("vorn_fast_compute_shape", ctypes.c_int,
     (c_double_p, ctypes.c_int, ctypes.c_int, c_double_p, c_double_p, c_double_p,
      ctypes.c_int, ctypes.c_char_p)),
    ("vorn_fast_compute_radius_and_derivative_at_thetas", ctypes.c_int,
     (c_double_p, ctypes.c_int, c_double_p, ctypes.c_int, c_double_p, c_double_p,
      ctypes.c_double)),
    ("vorn_compute_batch", ctypes.c_int,
     (ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
      ctypes.c_double, ctypes.c_int, ctypes.POINTER(BatchOutputsStruct), ctypes.c_int,
      ctypes.c_char_p)),
)


class LibraryNotFoundError(OSError):
    """libvorn_parameterization could not be loaded from any of the places searched."""


def _declare(lib):
    """Set restype and argtypes of every entry on a loaded CDLL; return it."""
    for name, restype, argtypes in ENTRIES:
        fn = getattr(lib, name)  # AttributeError names a missing symbol
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


def _package_candidates(package_dir):
    names = [os.path.join(package_dir, SONAME), os.path.join(package_dir, LINKER_NAME)]
    names += sorted(glob.glob(os.path.join(glob.escape(package_dir), LINKER_NAME + ".*")))
    seen = []
    for n in names:
        if n not in seen and os.path.isfile(n):
            seen.append(n)
    return seen


def _pkg_config_libdir():
    tool = shutil.which("pkg-config") or shutil.which("pkgconf")
    if tool is None:
        return None
    try:
        p = subprocess.run([tool, "--variable=libdir", "vorn_parameterization"],
                           capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.SubprocessError):
        return None
    return p.stdout.strip() if p.returncode == 0 and p.stdout.strip() else None


def installed_library_dirs(default_dirs=None):
    """Directories an installed libvorn_parameterization may be in, in order:
    pkg-config's answer first (it follows PKG_CONFIG_PATH and the install
    prefix the .pc file records), then ``default_dirs`` (the default
    `cmake --install` prefix's), each also with the multiarch subdirectory.
    The wheel build backend uses it too."""
    dirs = []
    libdir = _pkg_config_libdir()
    if libdir:
        dirs.append(libdir)
    arch = sysconfig.get_config_var("MULTIARCH")
    for d in DEFAULT_INSTALL_DIRS if default_dirs is None else default_dirs:
        dirs += [os.path.join(d, arch), d] if arch else [d]
    return dirs


def installed_candidates():
    """Paths of installed copies the dynamic loader may not search."""
    dirs = installed_library_dirs()
    found = []
    for d in dirs:
        path = os.path.join(d, SONAME)
        if os.path.isfile(path) and path not in found:
            found.append(path)
    return found


def _first_loadable(paths, failures):
    for path in paths:
        try:
            return _declare(ctypes.CDLL(path))
        except (OSError, AttributeError) as exc:
            failures.append("%s (%s)" % (path, exc))
    return None


def load_library(env=None, package_dir=None, use_system=True):
    """Find, load and declare the library; return the ``ctypes.CDLL``.

    ``env`` is the environment mapping to read ``VORN_PARAMETERIZATION_LIBRARY``
    from (``os.environ`` by default) and ``package_dir`` the directory searched
    for a bundled copy (this package's directory by default); both exist for
    tests.  Raises :class:`LibraryNotFoundError` naming every place tried.
    """
    if env is None:
        env = os.environ
    if package_dir is None:
        package_dir = PACKAGE_DIR

    path = env.get(ENV_VAR)
    if path:
        try:
            return _declare(ctypes.CDLL(path))
        except (OSError, AttributeError) as exc:
            raise LibraryNotFoundError(
                "cannot load libvorn_parameterization from %s=%r: %s "
                "(unset the variable to use the copy next to the package or the "
                "system loader)" % (ENV_VAR, path, exc)) from exc

    tried = ["1. environment variable %s: not set" % ENV_VAR]

    candidates = _package_candidates(package_dir)
    failures = []
    for candidate in candidates:
        try:
            return _declare(ctypes.CDLL(candidate))
        except (OSError, AttributeError) as exc:
            failures.append("%s (%s)" % (candidate, exc))
    if failures:
        tried.append("2. next to the package: " + "; ".join(failures))
    else:
        tried.append("2. next to the package: no %s or %s in %s"
                     % (SONAME, LINKER_NAME, package_dir))

    if use_system:
        failures = []
        if os.path.isfile(BUILD_TREE_LIBRARY):
            lib = _first_loadable([BUILD_TREE_LIBRARY], failures)
            if lib is not None:
                return lib
        else:
            failures.append("no %s" % BUILD_TREE_LIBRARY)
        tried.append("3. build tree: " + "; ".join(failures))

        failures = []
        names = [SONAME]
        found = ctypes.util.find_library("vorn_parameterization")
        if found and found not in names:
            names.append(found)
        lib = _first_loadable(names, failures)
        if lib is not None:
            return lib
        if not found:
            failures.append("ctypes.util.find_library('vorn_parameterization') found nothing")
        tried.append("4. system loader: " + "; ".join(failures))

        failures = []
        installed = installed_candidates()
        lib = _first_loadable(installed, failures)
        if lib is not None:
            return lib
        if not installed:
            failures.append("no %s in pkg-config's libdir or %s"
                            % (SONAME, ", ".join(DEFAULT_INSTALL_DIRS)))
        tried.append("5. installed copies: " + "; ".join(failures))
    else:
        tried.append("3.-5. build tree, system loader, installed copies: not searched")

    raise LibraryNotFoundError(
        "libvorn_parameterization not found. Looked in:\n  " + "\n  ".join(tried) +
        "\nBuild the library (cmake --preset release && cmake --build --preset release) "
        "and reinstall the package, set %s to the path of libvorn_parameterization.so, "
        "copy the library into %s, or install it where the dynamic loader finds it "
        "(e.g. LD_LIBRARY_PATH)." % (ENV_VAR, package_dir))


_lock = threading.Lock()
_lib = None


def get_library():
    """The process-wide loaded library, loading it on first use."""
    global _lib
    lib = _lib
    if lib is None:
        with _lock:
            if _lib is None:
                _lib = load_library()
            lib = _lib
    return lib


def library_path():
    """Path (or loader name) of the library in use, loading it if needed."""
    return get_library()._name
