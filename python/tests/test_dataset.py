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
        # Shard 2 of 3 is points 4..7 of 12: the block is rows c[1], c[2] (points 3..8).
        self.assertEqual(list(status == -1), [True, False, False, False, False, True])
        self.assertTrue(np.isnan(volume[0]) and np.isnan(volume[5]))
        self.assertEqual(volume[1], vp.observables([1.6, 0.0, 0.4]).volume)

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
