"""Scans as ``xarray.Dataset``: the variables, names, units and NaN rules of
the ``vorn scan`` tool's files, so that a scan computed here and a file the
tool wrote (read by :func:`open_scan`, in ._scan_files) give the same Dataset.

- ``status`` (int32): the shape pipeline's status, 0 for a valid,
  star-convex shape; ``message`` its text ("" on success);
- ``z_shift``, ``r_theta_0``, ``r_theta_pi`` [R0]: NaN where status != 0;
- ``neck_found`` (uint8); ``z_neck``, ``r_neck`` [R0]: NaN without a neck;
- ``observables_status`` (int32); ``volume`` ... ``q1`` ... ``q6``: NaN where
  it is nonzero; the fragment split (``volume_left`` ... ``r12``): NaN also
  where the shape has no neck to split at;
- ``r`` [R0] on the extra dimension ``theta`` [rad]: the radius grid.

xarray (and numpy) are optional dependencies of the package: imported here
only, when a Dataset is asked for.
"""

import math

# (name, output, kind, units, long_name): kind "int" (int32), "flag" (uint8)
# or "real" (float64); the tool's column table, in its order.
_Q_NAMES = ["q%d" % l for l in range(1, 7)]
COLUMNS = (
    [("status", "shape", "int", "", "status of the shape pipeline (0 valid and star-convex)"),
     ("z_shift", "shape", "real", "R0", "total shift of the star-convex placement"),
     ("r_theta_0", "shape", "real", "R0", "tip distance R(theta = 0)"),
     ("r_theta_pi", "shape", "real", "R0", "tip distance R(theta = pi)"),
     ("neck_found", "neck", "flag", "", "whether the shape has a neck (1) or not (0)"),
     ("z_neck", "neck", "real", "R0", "position of the neck, centre of mass at z = 0"),
     ("r_neck", "neck", "real", "R0", "radius of the neck"),
     ("observables_status", "observables", "int", "", "status of the observables (0 computed)"),
     ("volume", "observables", "real", "R0^3", "volume"),
     ("z_center_of_mass", "observables", "real", "R0", "centre of mass, 0 up to quadrature error")]
    + [(q, "observables", "real", "R0^%d" % (l + 3),
        "multipole moment Q%d = integral of %s P%d(cos theta) dV"
        % (l, "r" if l == 1 else "r^%d" % l, l))
       for l, q in enumerate(_Q_NAMES, start=1)]
    + [("volume_left", "observables", "real", "R0^3", "volume of the fragment at z < z_neck"),
       ("volume_right", "observables", "real", "R0^3", "volume of the fragment at z > z_neck"),
       ("fraction_left", "observables", "real", "1", "volume fraction of the fragment at z < z_neck"),
       ("fraction_right", "observables", "real", "1", "volume fraction of the fragment at z > z_neck"),
       ("mass_left", "observables", "real", "nucleons", "mass number of the fragment at z < z_neck"),
       ("mass_right", "observables", "real", "nucleons", "mass number of the fragment at z > z_neck"),
       ("z_left", "observables", "real", "R0", "centre of mass of the fragment at z < z_neck"),
       ("z_right", "observables", "real", "R0", "centre of mass of the fragment at z > z_neck"),
       ("r12", "observables", "real", "R0", "distance between the fragments' centres of mass")])
# The energy output, named as the tool's energy and units columns.
_ENERGY_COLUMNS = (
    ("energy_status", None, "int", "", "status of the energy and units (0 computed)"),
    ("b_surface", "b_surface", "real", "1", "surface area relative to the sphere, B_s"),
    ("b_coulomb", "b_coulomb", "real", "1", "Coulomb energy relative to the sphere, B_c"),
    ("b_curvature", "b_curvature", "real", "1", "curvature integral relative to the sphere, B_k"),
    ("e_surface", "e_surface", "real", "MeV", "surface energy relative to the sphere, E_s0 (B_s - 1)"),
    ("e_coulomb", "e_coulomb", "real", "MeV", "Coulomb energy relative to the sphere, E_c0 (B_c - 1)"),
    ("e_curvature", "e_curvature", "real", "MeV",
     "curvature energy relative to the sphere, E_k0 (B_k - 1)"),
    ("e_deformation", "e_deformation", "real", "MeV", "liquid-drop deformation energy E_def"),
    ("radius_fm", "radius_fm", "real", "fm", "radius of the sphere of equal volume, R0 = r0 A^(1/3)"),
    ("q20", "q20", "real", "b", "quadrupole moment Q20 = <2z^2 - x^2 - y^2>, mass-weighted"),
    ("q20_charge_b", "q20_charge_b", "real", "b",
     "charge quadrupole moment (Z/A) Q20, uniform charge density"),
    ("q30", "q30", "real", "b^(3/2)", "octupole moment Q30 = <r^3 P3>, mass-weighted"),
    ("q40", "q40", "real", "b^2", "hexadecapole moment Q40 = <r^4 P4>, mass-weighted"),
    ("beta2", "beta2", "real", "1", "beta2 = sqrt(20 pi) <r^2 P2> / (3 A R0^2)"),
    ("beta3", "beta3", "real", "1", "beta3 = sqrt(28 pi) <r^3 P3> / (3 A R0^3)"),
    ("beta4", "beta4", "real", "1", "beta4 = sqrt(36 pi) <r^4 P4> / (3 A R0^4)"),
    ("heavy_side", "heavy_side", "int", "", "side of the heavy fragment: 1 at +z, -1 at -z, 0 no neck"),
    ("a_heavy", "a_heavy", "real", "nucleons", "mass number of the heavy fragment"),
    ("a_light", "a_light", "real", "nucleons", "mass number of the light fragment"),
    ("z_heavy", "z_heavy", "real", "protons", "charge of the heavy fragment (uniform charge density)"),
    ("z_light", "z_light", "real", "protons", "charge of the light fragment (uniform charge density)"),
    ("r12_fm", "r12_fm", "real", "fm", "distance between the fragments' centres of mass"),
    ("r_neck_fm", "r_neck_fm", "real", "fm", "radius of the neck"),
    ("z_neck_fm", "z_neck_fm", "real", "fm", "position of the neck, centre of mass at z = 0"),
)
COLUMNS = COLUMNS + [(name, "energy", kind, units, long_name)
                     for name, _, kind, units, long_name in _ENERGY_COLUMNS]
# The micro output, named and described as the tool's micro columns.
_MICRO_COLUMNS = (
    ("micro_status", "int", "", "status of the microscopic energy (0 computed)"),
    ("e_shell_n", "real", "MeV", "Strutinsky shell correction of the neutrons"),
    ("e_shell_p", "real", "MeV", "Strutinsky shell correction of the protons"),
    ("e_pair_n", "real", "MeV", "BCS pairing correction of the neutrons"),
    ("e_pair_p", "real", "MeV", "BCS pairing correction of the protons"),
    ("gap_n", "real", "MeV", "BCS pairing gap of the neutrons (0: collapsed)"),
    ("gap_p", "real", "MeV", "BCS pairing gap of the protons (0: collapsed)"),
    ("fermi_n", "real", "MeV", "BCS Fermi level of the neutrons"),
    ("fermi_p", "real", "MeV", "BCS Fermi level of the protons"),
    ("e_micro", "real", "MeV", "shell plus pairing corrections of both kinds"),
    ("e_total", "real", "MeV", "energy relative to the spherical liquid drop, E_def + e_micro"),
)
COLUMNS = COLUMNS + [(name, "micro", kind, units, long_name)
                     for name, kind, units, long_name in _MICRO_COLUMNS]
# The inertia: its status, then one column m_<a>_<b> per pair of the scan's
# coordinates (a before or equal to b), named and described as the tool's.
COLUMNS = COLUMNS + [("inertia_status", "inertia", "int", "", "status of the inertia (0 computed)")]
INERTIA_UNITS = "M R0^2"
INERTIA_LONG_NAME = "Werner-Wheeler inertia (irrotational flow), M the nucleus' mass"


def inertia_name(a, b):
    return "m_%s_%s" % (a, b)


def is_inertia_name(name):
    """Whether ``name`` is m_<p>_<q> for two parameter names (c, a3, ...)."""
    parts = name.split("_")
    return (len(parts) == 3 and parts[0] == "m"
            and all(p == "c" or (p[:1] == "a" and p[1:].isdigit()) for p in parts[1:]))


_SPLIT = ("volume_left", "volume_right", "fraction_left", "fraction_right", "mass_left",
          "mass_right", "z_left", "z_right", "r12")
def cf_units(units):
    """A unit as udunits2 (netCDF tools) reads it, as the tool's HDF5 files
    write it: lengths in R0 are ratios ("1", with the unit they are a ratio
    to as ``reference_unit``), counts of nucleons and protons numbers, and
    b^(3/2) is 1000 fm^3."""
    if units.startswith("R0"):
        return {"units": "1", "reference_length": "R0", "reference_unit": units}
    if units in ("nucleons", "protons"):
        return {"units": "1"}
    if units == "b^(3/2)":
        return {"units": "1000 fm^3"}
    return {"units": units} if units else {}


RADIUS_ATTRS = cf_units("R0") | {"long_name": "R(theta) of the star-convex placement"}
THETA_ATTRS = {"units": "rad", "long_name": "polar angle theta"}
MESSAGE_ATTRS = {"long_name": "message of the shape pipeline (empty on success)"}
ROW_ATTRS = {"long_name": "row of the input file, from 0"}


def _modules():
    try:
        import numpy as np
        import xarray as xr
    except ImportError as exc:
        raise ImportError("a Dataset needs numpy and xarray (Debian: python3-xarray): %s"
                          % exc) from None
    return np, xr


def parameter_name(k):
    """Name of entry k of a parameter vector: c, a3, a4, ..."""
    return "c" if k == 0 else "a%d" % (k + 2)


def parameter_attrs(name):
    return {"units": "1",
            "long_name": "elongation c" if name == "c" else "shape coefficient " + name}


def _column_attrs(units, long_name):
    return cf_units(units) | {"long_name": long_name}


def _dtype(np, kind):
    return {"int": np.int32, "flag": np.uint8, "real": np.float64}[kind]


def dataset_outputs(outputs):
    """The scan outputs a Dataset needs: "shape" always (its status is the
    Dataset's status, as in the tool's files), then those asked for."""
    return ["shape"] + [o for o in outputs if o != "shape"]


def columns_of(res, np):
    """{name: 1-D array} of a :class:`Scan` (from dataset_outputs) in the
    tool's conventions, and the radius grid (n x n_grid) or None."""
    shape = res.shape
    failed_shape = np.asarray(shape.status) != 0
    energy = getattr(res, "energy", None)
    # As the tool's rows: the shape's message where it failed, "energy: ..."
    # where a valid shape's energy failed, "" otherwise.
    energy_failed = (np.asarray(energy.status) != 0 if energy is not None
                     else np.zeros(len(failed_shape), dtype=bool))
    cols = {"status": np.asarray(shape.status, dtype=np.int32),
            "message": np.array([m if f else "energy: " + m if e else ""
                                 for m, f, e in zip(res.messages, failed_shape, energy_failed)],
                                dtype=object)}
    for name in ("z_shift", "r_theta_0", "r_theta_pi"):
        cols[name] = np.asarray(getattr(shape, name), dtype=np.float64)
    if res.neck is not None:
        found = np.asarray(res.neck.neck_found, dtype=np.uint8)
        cols["neck_found"] = found
        for name in ("z_neck", "r_neck"):
            cols[name] = np.where(found == 1, np.asarray(getattr(res.neck, name)), np.nan)
    if res.observables is not None:
        obs = res.observables
        status = np.asarray(obs.status, dtype=np.int32)
        cols["observables_status"] = status
        split = (status == 0) & (np.asarray(obs.neck_found) == 1)
        for name, output, kind, _, _ in COLUMNS:
            if output != "observables" or kind != "real":
                continue
            if name in _Q_NAMES:
                values = np.asarray(obs.q, dtype=np.float64).reshape(-1, 6)[:, _Q_NAMES.index(name)]
            else:
                values = np.asarray(getattr(obs, name), dtype=np.float64)
            cols[name] = np.where(split, values, np.nan) if name in _SPLIT else values
    if energy is not None:
        cols["energy_status"] = np.asarray(energy.status, dtype=np.int32)
        for name, field, _, _, _ in _ENERGY_COLUMNS:
            if field is not None:
                cols[name] = np.asarray(getattr(energy, field))
    if getattr(res, "micro", None) is not None:
        micro = res.micro
        cols["micro_status"] = np.asarray(micro.status, dtype=np.int32)
        for name, kind, _, _ in _MICRO_COLUMNS[1:]:
            cols[name] = np.asarray(getattr(micro, name), dtype=np.float64)
    if getattr(res, "inertia", None) is not None:
        _inertia_columns(np, res.inertia, cols)
    radii = None
    if res.radius_grid is not None:
        radii = (np.asarray(res.radius_grid.theta, dtype=np.float64),
                 np.asarray(res.radius_grid.r, dtype=np.float64))
    return cols, radii


def _inertia_columns(np, inertia, cols):
    """inertia_status and the upper triangle of the tensor, as the tool's columns."""
    cols["inertia_status"] = np.asarray(inertia.status, dtype=np.int32)
    q = inertia.coordinates
    m = np.asarray(inertia.m, dtype=np.float64).reshape(-1, len(q), len(q))
    for i, a in enumerate(q):
        for j in range(i, len(q)):
            cols[inertia_name(a, q[j])] = m[:, i, j]


def _variables(np, cols, dims, shape):
    """{name: (dims, values, attrs)} of the scalar columns, in the tool's order
    (the inertia's tensor last)."""
    variables = {}
    for name, _, kind, units, long_name in COLUMNS:
        if name in cols:
            variables[name] = (dims, np.asarray(cols[name], dtype=_dtype(np, kind)).reshape(shape),
                               _column_attrs(units, long_name))
        if name == "status" and "message" in cols:
            variables["message"] = (dims, np.asarray(cols["message"], dtype=object).reshape(shape),
                                    dict(MESSAGE_ATTRS))
    for name in cols:
        if is_inertia_name(name):
            variables[name] = (dims, np.asarray(cols[name], dtype=np.float64).reshape(shape),
                               _column_attrs(INERTIA_UNITS, INERTIA_LONG_NAME))
    return variables


def _with_radii(np, variables, coords, radii, dims, shape):
    if radii is None:
        return
    theta, r = radii
    coords["theta"] = ("theta", theta, dict(THETA_ATTRS))
    variables["r"] = (dims + ("theta",), r.reshape(tuple(shape) + (len(theta),)),
                      dict(RADIUS_ATTRS))


def _run_attrs(n_grid, mass_number, outputs):
    from . import _core
    return {"outputs": ",".join(outputs), "n_grid": int(n_grid), "mass_number": float(mass_number),
            "library_version": str(_core.library_version())}


def row_dataset(res, vectors, n_grid, mass_number, outputs):
    """The Dataset of a row scan: dimension ``row``, the parameter vector as
    flat coordinates c, a3, ... (missing entries 0, as the tool reads them)."""
    np, xr = _modules()
    cols, radii = columns_of(res, np)
    n = len(cols["status"])
    coords = {"row": ("row", np.arange(n, dtype=np.int64), dict(ROW_ATTRS))}
    width = max((len(v) for v in vectors), default=0)
    for k in range(width):
        name = parameter_name(k)
        values = np.array([float(v[k]) if k < len(v) else 0.0 for v in vectors], dtype=np.float64)
        coords[name] = ("row", values, parameter_attrs(name))
    variables = _variables(np, cols, ("row",), (n,))
    _with_radii(np, variables, coords, radii, ("row",), (n,))
    return xr.Dataset(variables, coords=coords,
                      attrs=_run_attrs(n_grid, mass_number, outputs))


def grid_vectors(axes, fixed):
    """(axis names, axis values, parameter vectors in C order of the axes)."""
    np, _ = _modules()
    names = list(axes)
    values = [np.asarray(axes[name], dtype=np.float64).reshape(-1) for name in names]
    entries = {}
    for name in names + list(fixed):
        entries[name] = _entry_index(name)
    if "c" not in entries:
        raise ValueError("the grid needs c, as an axis or a fixed entry")
    for name, v in zip(names, values):
        if v.size == 0 or not np.all(np.isfinite(v)):
            raise ValueError("axis %s must hold finite values" % name)
    for name, value in fixed.items():
        if not math.isfinite(float(value)):
            raise ValueError("fixed entry %s must be finite, got %r" % (name, value))
    width = max(entries.values()) + 1
    grid = np.meshgrid(*values, indexing="ij") if names else []
    n = int(np.prod([v.size for v in values])) if names else 1
    vectors = np.zeros((n, width), dtype=np.float64)
    for name, g in zip(names, grid):
        vectors[:, entries[name]] = g.reshape(-1)
    for name, value in fixed.items():
        vectors[:, entries[name]] = float(value)
    return names, values, vectors


def _entry_index(name):
    if not isinstance(name, str):
        raise TypeError("parameter names are str, got %s" % type(name).__name__)
    if name == "c":
        return 0
    if name.startswith("a") and name[1:].isdigit() and not name[1:].startswith("0"):
        k = int(name[1:])
        if 3 <= k <= 101:
            return k - 2
    raise ValueError("unknown parameter %r: c, a3, a4, ... a101 (a2 follows from the others)"
                     % name)


def grid_dataset(res, names, values, fixed, n_grid, mass_number, outputs):
    np, xr = _modules()
    cols, radii = columns_of(res, np)
    shape = tuple(v.size for v in values)
    dims = tuple(names)
    coords = {name: (name, v, parameter_attrs(name)) for name, v in zip(names, values)}
    variables = _variables(np, cols, dims, shape)
    _with_radii(np, variables, coords, radii, dims, shape)
    attrs = _run_attrs(n_grid, mass_number, outputs)
    attrs["axes"] = list(names)
    for name, value in fixed.items():
        attrs[name] = float(value)
    return xr.Dataset(variables, coords=coords, attrs=attrs)
