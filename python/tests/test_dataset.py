"""Scans as xarray Datasets: scan_grid, scan(as_dataset=True) and open_scan
of the tool's files.  Skipped without numpy and xarray (optional)."""

import math
import os
import shutil
import subprocess
import tempfile
import unittest

import vorn_parameterization as vp

try:
    import numpy as np
    import xarray as xr
except ImportError:
    np = xr = None

from test_scan import NOT_STAR_CONVEX

ALL = ("shape", "neck", "observables", "radius_grid")
N_GRID = 19
AXES = {"c": [1.0, 1.6, 2.2, 2.8], "a4": [-0.1, 0.2, 0.9]}   # (1.0, 0.9): rho <= 0 inside
FIXED = {"a3": 0.05}
TOOL = os.environ.get("VORN_TOOL")


def setUpModule():
    if np is None:
        raise unittest.SkipTest("numpy and xarray are not importable")
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


def float_variables(ds):
    return [n for n, v in ds.data_vars.items() if v.dtype == np.float64]


class GridDatasetTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ds = vp.scan_grid(AXES, FIXED, outputs=ALL, n_grid=N_GRID)

    def test_axes_are_coordinates_in_c_order(self):
        ds = self.ds
        self.assertEqual(dict(ds.sizes), {"c": 4, "a4": 3, "theta": N_GRID})
        self.assertEqual(list(ds.c.values), AXES["c"])
        self.assertEqual(list(ds.a4.values), AXES["a4"])
        self.assertEqual(ds.status.dims, ("c", "a4"))
        self.assertEqual(ds.r.dims, ("c", "a4", "theta"))
        self.assertEqual(ds.attrs["a3"], 0.05)
        # Point (i, j) is the scan of (c_i, a3, a4_j), row by row.
        vectors = [[c, 0.05, a4] for c in AXES["c"] for a4 in AXES["a4"]]
        flat = vp.scan(vectors, outputs=ALL, n_grid=N_GRID)
        np.testing.assert_array_equal(ds.z_shift.values.reshape(-1), flat.shape.z_shift)
        np.testing.assert_array_equal(ds.q2.values.reshape(-1), flat.observables.q[:, 1])
        np.testing.assert_array_equal(ds.r.values.reshape(-1, N_GRID), flat.radius_grid.r)
        self.assertEqual(list(ds.status.values.reshape(-1)), list(flat.shape.status))

    def test_units_names_types_and_nan(self):
        ds = self.ds
        for name in float_variables(ds) + ["c", "a4", "theta"]:
            self.assertIn("units", ds[name].attrs, name)
            self.assertIn("long_name", ds[name].attrs, name)
        # Units udunits2 reads, as the tool's HDF5 files spell them.
        self.assertEqual((ds.q2.attrs["units"], ds.q2.attrs["reference_unit"]), ("1", "R0^5"))
        self.assertEqual(ds.mass_left.attrs["units"], "1")
        self.assertEqual((ds.status.dtype, ds.observables_status.dtype, ds.neck_found.dtype),
                         (np.int32, np.int32, np.uint8))
        failed = ds.status.values != 0
        self.assertTrue(failed.any() and not failed.all())
        self.assertTrue(np.isnan(ds.z_shift.values[failed]).all())
        self.assertFalse(np.isnan(ds.z_shift.values[~failed]).any())
        self.assertTrue(all(m for m in ds.message.values[failed]))
        no_neck = ds.neck_found.values == 0
        self.assertTrue(no_neck.any())
        for name in ("z_neck", "r_neck", "volume_left", "r12"):
            self.assertTrue(np.isnan(ds[name].values[no_neck]).all(), name)

    def test_netcdf_round_trip(self):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        path = os.path.join(tmp, "pes.nc")
        self.ds.to_netcdf(path, engine="h5netcdf")
        with xr.open_dataset(path, engine="h5netcdf") as back:
            xr.testing.assert_identical(back.load(), self.ds)

    def test_bad_grids(self):
        for axes, fixed, error in (({}, None, TypeError), ({"a4": [0.1]}, None, ValueError),
                                   ({"c": [1.0]}, {"c": 1.0}, ValueError),
                                   ({"c": [1.0], "a2": [0.1]}, None, ValueError),
                                   ({"c": [1.0, math.nan]}, None, ValueError)):
            with self.assertRaises(error, msg=(axes, fixed)):
                vp.scan_grid(axes, fixed)


class NucleusGridTests(unittest.TestCase):
    def test_mass_number_follows_protons_and_neutrons(self):
        # Pu-240 with observables: the mass number used to stay 236 and the
        # scan refused the nucleus.
        ds = vp.scan_grid({"c": [2.0]}, {"a4": 0.6}, outputs=("observables", "energy"),
                          protons=94, neutrons=146)
        self.assertEqual(ds.attrs["mass_number"], 240.0)
        self.assertAlmostEqual(float(ds.mass_left[0] + ds.mass_right[0]), 240.0, delta=1e-9)
        with self.assertRaises(ValueError):
            vp.scan_grid({"c": [2.0]}, outputs=("observables",), mass_number=236, protons=94,
                         neutrons=146)

    def test_an_explicit_mass_number_alone(self):
        # A mass number of its own (no protons or neutrons named) is no conflict,
        # whichever path the scan takes.
        grid = vp.scan_grid({"c": [2.0]}, {"a4": 0.6}, outputs=("observables",), mass_number=100)
        rows = vp.scan([[2.0, 0.0, 0.6]], outputs=("observables",), mass_number=100,
                       as_dataset=True)
        for ds in (grid, rows):
            self.assertEqual(ds.attrs["mass_number"], 100.0)
            self.assertAlmostEqual(float(ds.mass_left[0] + ds.mass_right[0]), 100.0, delta=1e-9)


class RowDatasetTests(unittest.TestCase):
    def test_flat_columns_for_a_data_frame(self):
        shapes = [[1.5, 0.1, 0.2], [2.0, 0.0, 0.6], [], NOT_STAR_CONVEX]
        ds = vp.scan(shapes, outputs=("neck", "observables"), as_dataset=True)
        self.assertEqual(dict(ds.sizes), {"row": 4})
        frame = ds.to_dataframe()
        for name in ["c", "a3", "a4", "a8", "status", "message", "z_neck"] + [
                "q%d" % l for l in range(1, 7)]:
            self.assertIn(name, list(frame.columns) + [frame.index.name], name)
        self.assertTrue(all(v.dims == ("row",) for v in ds.data_vars.values()))
        self.assertEqual(list(ds.a4.values), [0.2, 0.6, 0.0, NOT_STAR_CONVEX[2]])
        self.assertEqual(list(ds.status.values), [0, 0, 3, 2])
        # Not star-convex: the pipeline fails, the observables do not.
        self.assertEqual(int(ds.observables_status[3]), 0)
        self.assertEqual(float(ds.q2[3]), vp.observables(NOT_STAR_CONVEX).q[1])
        self.assertEqual(str(ds.message.values[2]), "Empty parameter array")


@unittest.skipIf(TOOL is None, "VORN_TOOL (the vorn executable) is not set")
class OpenScanTests(unittest.TestCase):
    """The tool's files read into the Dataset the same scan gives here."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def tool(self, *args):
        p = subprocess.run([TOOL, "scan", *args], capture_output=True, text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)

    def assert_same(self, from_file, here):
        if "message" not in from_file:  # HDF5 files carry no messages
            here = here.drop_vars("message")
        self.assertEqual(sorted(from_file.data_vars), sorted(here.data_vars))
        self.assertEqual(sorted(from_file.coords), sorted(here.coords))
        xr.testing.assert_equal(from_file, here)  # values, NaN in the same places, dims
        for name, variable in here.variables.items():
            self.assertEqual(from_file[name].dtype, variable.dtype, name)
            for key in ("units", "long_name"):
                self.assertEqual(from_file[name].attrs.get(key), variable.attrs.get(key),
                                 (name, key))

    def test_grid_files(self):
        here = vp.scan_grid({"c": np.linspace(1.0, 2.8, 4), "a4": np.linspace(-0.1, 0.9, 3)},
                            FIXED, outputs=ALL, n_grid=N_GRID)
        grid = ["--grid", "c=1.0:2.8:4", "--grid", "a4=-0.1:0.9:3", "--set", "a3=0.05",
                "--outputs", "status,shape,neck,observables,radius-grid", "--n-grid", str(N_GRID)]
        for fmt, name in (("csv", "pes.csv"), ("hdf5", "pes.h5"), ("jsonl", "pes.jsonl")):
            path = os.path.join(self.tmp, name)
            self.tool(*grid, "-f", fmt, "-o", path)
            with self.subTest(fmt):
                self.assert_same(vp.open_scan(path), here)

    def test_energy_files(self):
        # The energy and units columns (q20_charge_b among them) and the
        # message of a valid shape whose energy fails ("energy: ..."), as
        # the tool writes them; (0.5, 0, 0.7414) is such a shape.
        axes = {"c": np.linspace(0.5, 1.6, 2), "a4": np.linspace(0.0, 0.7413793103448276, 2)}
        nucleus = {"protons": 94, "neutrons": 146}
        here = vp.scan_grid(axes, outputs=("energy",), **nucleus)
        self.assertEqual(int(here.energy_status.values[0, 1]), 3)
        self.assertIn("energy: Shape functionals do not converge", str(here.message.values[0, 1]))
        ok = here.energy_status.values == 0
        np.testing.assert_array_equal(here.q20_charge_b.values[ok],
                                      here.q20.values[ok] * (94 / 240))
        self.assertTrue(np.isnan(here.q20_charge_b.values[0, 1]))
        self.assertEqual(vp.energy([1.6, 0.0, 0.0], **nucleus).q20_charge_b,
                         float(here.q20_charge_b.values[1, 0]))
        grid = ["--grid", "c=0.5:1.6:2", "--grid", "a4=0:0.7413793103448276:2",
                "--outputs", "status,shape,energy,units", "--protons", "94", "--neutrons", "146"]
        for fmt, name in (("csv", "e.csv"), ("hdf5", "e.h5"), ("jsonl", "e.jsonl")):
            path = os.path.join(self.tmp, name)
            self.tool(*grid, "-f", fmt, "-o", path)
            with self.subTest(fmt):
                self.assert_same(vp.open_scan(path), here)

    def test_inertia_grid_files(self):
        # The tensor of the grid's axes, its status and the walls (NaN) as the
        # tool writes them, in every format; one point fails (rho <= 0).
        axes = {"c": np.linspace(1.0, 2.8, 4), "a4": np.linspace(-0.1, 0.9, 3)}
        here = vp.scan_grid(axes, FIXED, outputs=("energy", "inertia"))
        self.assertEqual([n for n in here.data_vars if n.startswith("m_")],
                         ["m_c_c", "m_c_a4", "m_a4_a4"])
        self.assertEqual((here.m_c_a4.attrs["units"], here.inertia_status.dtype),
                         ("M R0^2", np.int32))
        failed = here.inertia_status.values != 0
        self.assertTrue(failed.any() and not failed.all())
        self.assertTrue(np.isnan(here.m_c_c.values[failed]).all())
        t = vp.inertia([1.6, 0.05, 0.4], ["c", "a4"])
        self.assertEqual(float(here.m_c_a4.sel(c=1.6, a4=0.4)), t.m[0][1])
        grid = ["--grid", "c=1.0:2.8:4", "--grid", "a4=-0.1:0.9:3", "--set", "a3=0.05",
                "--outputs", "status,shape,energy,units,inertia"]
        for fmt, name in (("csv", "m.csv"), ("hdf5", "m.h5"), ("jsonl", "m.jsonl")):
            path = os.path.join(self.tmp, name)
            self.tool(*grid, "-f", fmt, "-o", path)
            with self.subTest(fmt):
                self.assert_same(vp.open_scan(path), here)

    def test_inertia_of_a_file_of_shapes(self):
        # Rows: the tensor of every parameter column, as the tool's --input.
        shapes = [[1.5, 0.1, 0.2], [2.0, 0.0, 0.6], [1.0, 0.0, 1.5]]
        source = os.path.join(self.tmp, "shapes.csv")
        with open(source, "w") as f:
            f.write("".join(",".join(repr(x) for x in v) + "\n" for v in shapes))
        here = vp.scan(shapes, outputs=("inertia",), as_dataset=True)
        self.assertEqual(sum(n.startswith("m_") for n in here.data_vars), 6)
        for fmt, name in (("csv", "rows.csv"), ("hdf5", "rows.h5")):
            path = os.path.join(self.tmp, name)
            self.tool("--input", source, "--outputs", "status,shape,inertia", "-f", fmt, "-o", path)
            with self.subTest(fmt):
                self.assert_same(vp.open_scan(path), here)

    def test_partial_last_line_reads_as_missing(self):
        # A run still writing, or killed, ends its text file mid-line: the
        # points of the complete lines read, the cut one is missing.
        grid = ["--grid", "c=1.0:2.8:4", "--grid", "a4=-0.1:0.9:3", "--outputs", "status,shape,neck"]
        for fmt in ("csv", "jsonl"):
            path = os.path.join(self.tmp, "cut." + fmt)
            self.tool(*grid, "-f", fmt, "-o", path)
            with open(path, "rb") as f:
                lines = f.read().splitlines(keepends=True)
            with open(path, "wb") as f:
                f.write(b"".join(lines[:-1]) + lines[-1][:7])
            complete = os.path.join(self.tmp, "complete." + fmt)
            with open(complete, "wb") as f:
                f.write(b"".join(lines[:-1]))
            with self.subTest(fmt):
                ds = vp.open_scan(path)
                self.assertEqual(int(ds["status"].values[-1, -1]), -1)
                xr.testing.assert_equal(ds, vp.open_scan(complete))

    def test_hdf5_points_not_done_read_as_missing(self):
        # The file of a shard holds the block of the grid around its points;
        # the tool writes no values to the others, the done mask says so.
        grid = ["--grid", "c=1.0:2.8:4", "--grid", "a4=-0.1:0.9:3", "--outputs", "status,shape,observables"]
        path = os.path.join(self.tmp, "shard.h5")
        self.tool(*grid, "-f", "hdf5", "--shard", "2/3", "-o", path)
        ds = vp.open_scan(path)
        self.assertNotIn("done", ds)
        status = ds["status"].values.reshape(-1)
        volume = ds["volume"].values.reshape(-1)
        # Shard 2 of 3 is points 4..7 of 12; the file's block (rows c[1], c[2],
        # points 3..8) is placed in the whole grid, and inside it points 3 and
        # 8 were never written.
        self.assertEqual(list(status == -1), [True] * 4 + [False] * 4 + [True] * 4)
        self.assertTrue(np.isnan(volume[3]) and np.isnan(volume[8]))
        self.assertEqual(volume[4], vp.observables([1.6, 0.0, 0.4]).volume)

    def test_file_of_shapes(self):
        shapes = [[1.5, 0.1, 0.2], [2.0, 0.0, 0.6], [1.0, 0.0, 1.5], NOT_STAR_CONVEX]
        source = os.path.join(self.tmp, "shapes.csv")
        with open(source, "w") as f:
            f.write("".join(",".join(repr(x) for x in v) + "\n" for v in shapes))
        here = vp.scan(shapes, outputs=("shape", "neck", "observables"), as_dataset=True)
        for fmt, name in (("csv", "rows.csv"), ("hdf5", "rows.h5"), ("jsonl", "rows.jsonl")):
            path = os.path.join(self.tmp, name)
            self.tool("--input", source, "-f", fmt, "-o", path)
            with self.subTest(fmt):
                self.assert_same(vp.open_scan(path), here)

    def test_passed_through_columns(self):
        source = os.path.join(self.tmp, "shapes.csv")
        with open(source, "w") as f:
            f.write("id,c,a3,a4,e_hfb\nA,1.5,0.1,0.2,-1780.25\nB,2.0,0.0,0.6,\n")
        for fmt, name in (("csv", "rows.csv"), ("hdf5", "rows.h5")):
            path = os.path.join(self.tmp, name)
            self.tool("--input", source, "-f", fmt, "-o", path)
            with self.subTest(fmt):
                ds = vp.open_scan(path)
                self.assertEqual([str(v) for v in ds["id"].values], ["A", "B"])
                e = ds["e_hfb"].values
                self.assertEqual(e[0], -1780.25)
                self.assertTrue(math.isnan(e[1]))
                self.assertEqual(list(ds.a4.values), [0.2, 0.6])


@unittest.skipIf(TOOL is None, "VORN_TOOL (the vorn executable) is not set")
class DamagedFileTests(unittest.TestCase):
    """A damaged or foreign file raises ScanFileError (a ValueError) naming
    the file and the line; the three formats agree on what a file holds."""

    GRID = ["--grid", "c=1.0:2.8:4", "--grid", "a4=-0.1:0.9:3", "--set", "a3=0.05",
            "--outputs", "status,shape,neck,radius-grid", "--n-grid", "5", "--threads", "1"]

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.files = {}
        for fmt in ("csv", "jsonl", "hdf5"):
            path = os.path.join(cls.tmp, "pes." + fmt)
            subprocess.run([TOOL, "scan", *cls.GRID, "-f", fmt, "-o", path], check=True,
                           capture_output=True, timeout=120)
            with open(path, "rb") as f:
                cls.files[fmt] = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def lines(self, fmt):
        return self.files[fmt].split(b"\n")

    def damaged(self, fmt, line, change):
        """The file with line ``line`` (1-based) replaced by change(that line)."""
        lines = self.lines(fmt)
        lines[line - 1] = change(lines[line - 1])
        return b"\n".join(lines)

    def assert_refused(self, data, line, text, name="bad"):
        path = self.write(name, data)
        with self.assertRaises(vp.ScanFileError) as cm:
            vp.open_scan(path)
        error = cm.exception
        self.assertIsInstance(error, ValueError)
        self.assertEqual((error.path, error.line), (path, line), str(error))
        self.assertIn(text, str(error))
        self.assertTrue(str(error).startswith(path if line is None else "%s:%d:" % (path, line)))

    def test_damaged_csv(self):
        def field(k, value):
            def change(line):
                parts = line.split(b",")
                parts[k] = value
                return b",".join(parts)
            return change
        cases = [
            (4, lambda l: l.rsplit(b",", 1)[0], "fields where the header names"),
            (5, lambda l: l + b",7", "fields where the header names"),
            (3, field(6, b"abc"), "field z_shift: 'abc' is not a number"),
            (6, field(0, b"065"), "field index: '065' is not an integer"),
            (6, field(0, b"-3"), "index -3 outside the grid's 0 .. 11"),
            (6, field(0, b"12"), "index 12 outside the grid's 0 .. 11"),
            (7, field(4, b"2.5"), "field status: '2.5' is not an integer"),
            (7, field(9, b"yes"), "field neck_found: 'yes' is not 0 or 1"),
            (4, lambda l: l[:9] + b"\0" + l[10:], "NUL byte"),
            (5, lambda l: l[:9] + b"\xff" + l[10:], "invalid UTF-8"),
            (1, lambda l: b"c,a3,a4", "not a vorn scan file"),
        ]
        for line, change, text in cases:
            with self.subTest(text=text, line=line):
                self.assert_refused(self.damaged("csv", line, change), line, text, "bad.csv")

    def test_damaged_json_lines(self):
        cases = [
            (3, lambda l: l.replace(b'"z_shift"', b'"z_shift_renamed"'), "extra z_shift_renamed"),
            (2, lambda l: l.replace(b'"r_neck": null, ', b""), "missing r_neck"),
            (5, lambda l: l[:-3], "not JSON"),
            (6, lambda l: l.replace(b'"index": 4', b'"index": -3'), "index -3 outside"),
            (6, lambda l: l.replace(b'"index": 4', b'"index": "4"'), "is not an integer"),
            (7, lambda l: l.replace(b'"r": [', b'"r": [1, '), "field r must be a list of 5"),
            (2, lambda l: l.replace(b'"neck_found": false', b'"neck_found": 3'), "not 0 or 1"),
            (3, lambda l: l.replace(b'"message": ""', b'"message": "\xc3"'), "invalid UTF-8"),
            (1, lambda l: b'{"not": "a scan"}', "no scan definition"),
        ]
        lines = self.lines("jsonl")
        self.assertIn(b'"index": 4', lines[5])
        for line, change, text in cases:
            with self.subTest(text=text, line=line):
                self.assert_refused(self.damaged("jsonl", line, change), line, text, "bad.jsonl")

    def test_index_beyond_a_file_of_shapes(self):
        # An index past the input file's shapes: refused before any array of
        # that size is made.
        source = self.write("shapes.csv", b"1.5,0.1,0.2\n2.0,0.0,0.6\n")
        for fmt in ("csv", "jsonl"):
            path = os.path.join(self.tmp, "rows." + fmt)
            subprocess.run([TOOL, "scan", "--input", source, "-f", fmt, "-o", path], check=True,
                           capture_output=True, timeout=120)
            with open(path, "rb") as f:
                lines = f.read().split(b"\n")
            row = 3 if fmt == "csv" else 2  # the first row
            lines[row - 1] = (b"1000000000000" + lines[row - 1][1:] if fmt == "csv" else
                              lines[row - 1].replace(b'"index": 0', b'"index": 1000000000000'))
            with self.subTest(fmt):
                self.assert_refused(b"\n".join(lines), row,
                                    "index 1000000000000 outside the input file's 0 .. 1",
                                    "bad." + fmt)

    def test_damaged_hdf5(self):
        data = self.files["hdf5"]
        self.assert_refused(data[:len(data) // 3], None, "not a readable HDF5 scan", "cut.h5")
        self.assert_refused(b"", 1, "not a vorn scan file", "empty.csv")

    def test_an_empty_shard_reads_the_same_in_every_format(self):
        # A file whose run wrote no row yet: every point missing, status -1,
        # the same variables whether CSV (definition and header) or JSON
        # Lines (the definition alone).
        csv_path = self.write("empty.csv", b"\n".join(self.lines("csv")[:2]) + b"\n")
        jsonl_path = self.write("empty.jsonl", self.lines("jsonl")[0] + b"\n")
        full = vp.open_scan(self.write("full.csv", self.files["csv"]))
        for path in (csv_path, jsonl_path):
            with self.subTest(path):
                ds = vp.open_scan(path)
                self.assertEqual(sorted(ds.data_vars), sorted(full.data_vars))
                self.assertEqual(dict(ds.sizes), dict(full.sizes))
                self.assertTrue((ds.status.values == -1).all())
                self.assertTrue(np.isnan(ds.z_shift.values).all())
                self.assertTrue(np.isnan(ds.r.values).all())
        # Identical but for the definition's text (CSV also records the shard).
        xr.testing.assert_identical(vp.open_scan(csv_path).assign_attrs(scan=""),
                                    vp.open_scan(jsonl_path).assign_attrs(scan=""))

    def test_a_shard_reads_the_same_in_every_format(self):
        # HDF5 stores a shard as its block of the grid or of the rows: read
        # into the whole scan, as the text formats are.
        source = self.write("ids.csv", b"id,c,a3,a4,e_hfb\nA,1.5,0.1,0.2,-1.5\nB,2.0,0.0,0.6,\n"
                                       b"C,1.2,0.0,0.0,2.5\nD,1.8,0.1,0.1,3.5\n")
        for what, scan in (("grid", [*self.GRID, "--shard", "2/3"]),
                           ("rows", ["--input", source, "--shard", "2/2"])):
            shards = {}
            for fmt in ("csv", "jsonl", "hdf5"):
                path = os.path.join(self.tmp, "shard." + fmt)
                subprocess.run([TOOL, "scan", *scan, "-f", fmt, "-o", path],
                               check=True, capture_output=True, timeout=120)
                shards[fmt] = vp.open_scan(path)
            text = shards["csv"]
            status = text.status.values
            self.assertTrue(((status == -1).sum() > 0) and ((status != -1).sum() > 0), what)
            for fmt in ("jsonl", "hdf5"):
                with self.subTest(what=what, fmt=fmt):
                    other = shards[fmt]
                    self.assertEqual(dict(other.sizes), dict(text.sizes))
                    self.assertEqual(sorted(other.coords), sorted(text.coords))
                    for name in list(other.data_vars) + list(other.coords):
                        np.testing.assert_array_equal(other[name].values, text[name].values,
                                                      name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
