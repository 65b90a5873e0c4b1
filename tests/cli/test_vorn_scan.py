"""`vorn scan`: bad requests, the values of its rows, thread-count
independence, shards, resuming, HDF5 layout, the status map and the progress
line.

Run by CTest as `python3 test_vorn_scan.py VORN_BINARY [unittest args]`, with
VORN_WITH_HDF5=1 when vorn writes HDF5 and H5DUMP naming h5dump when found.
"""

import csv
import io
import json
import math
import os
import pty
import re
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

VORN = None
WITH_HDF5 = os.environ.get("VORN_WITH_HDF5") == "1"
H5DUMP = os.environ.get("H5DUMP", "")

# 7 x 9 shapes with valid ones (status 0), interior zeros (1) and beaks (4).
GRID = ["--grid", "c=1.5:3.3:7", "--grid", "a4=-0.35:0.77:9", "--set", "a3=0.05"]
GRID_POINTS = 63
# 625 shapes: many chunks on every thread.
WIDE = ["--grid", "c=1.0:2.6:25", "--grid", "a4=-0.1:0.5:25", "--set", "a3=0.05"]
ALL_OUTPUTS = ["--outputs", "status,shape,neck,observables,radius-grid", "--n-grid", "7"]
# One shape of every outcome: valid, not star-convex, beak, zero elongation.
SHAPES_CSV = "c,a3,a4\n2.2,0.1,0.35\n3,0,0.748\n2,0,0.749625\n0,0,0\n"
SHAPE_STATUSES = [0, 2, 4, 3]


def vorn(*args, cwd=None):
    return subprocess.run([VORN, *args], capture_output=True, text=True, timeout=120, cwd=cwd)


def scan(*args, cwd=None):
    return vorn("scan", *args, cwd=cwd)


def nan_safe(values):
    """The values with NaN made comparable: failed points hold NaN."""
    return [None if isinstance(v, float) and math.isnan(v) else v for v in values]


def rows_of(text):
    """The rows of CSV output, after its definition line."""
    lines = text.splitlines(keepends=True)
    assert lines[0].startswith("# vorn scan; "), lines[0]
    return list(csv.DictReader(io.StringIO("".join(lines[1:]))))


def json_lines_of(text):
    """The objects of JSON Lines output, after its definition line."""
    lines = text.splitlines()
    assert set(json.loads(lines[0])) == {"scan", "shard"}, lines[0]
    return [json.loads(line) for line in lines[1:]]


ALL_OUTPUT_NAMES = ["status", "shape", "neck", "observables", "energy", "units", "radius-grid"]


class udunits2:
    """The udunits2 library (Debian: libudunits2-dev), through ctypes."""

    def __init__(self):
        import ctypes
        import ctypes.util
        name = ctypes.util.find_library("udunits2")
        if name is None:
            raise unittest.SkipTest("libudunits2 not found")
        self.lib = lib = ctypes.CDLL(name)
        lib.ut_set_error_message_handler.argtypes = [ctypes.c_void_p]
        lib.ut_set_error_message_handler(ctypes.cast(lib.ut_ignore, ctypes.c_void_p))
        lib.ut_read_xml.restype = ctypes.c_void_p
        lib.ut_read_xml.argtypes = [ctypes.c_char_p]
        lib.ut_parse.restype = ctypes.c_void_p
        lib.ut_parse.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.ut_get_converter.restype = ctypes.c_void_p
        lib.ut_get_converter.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.cv_convert_double.restype = ctypes.c_double
        lib.cv_convert_double.argtypes = [ctypes.c_void_p, ctypes.c_double]
        self.system = lib.ut_read_xml(None)
        if not self.system:
            raise unittest.SkipTest("udunits2 has no unit database")

    def unit(self, text):
        return self.lib.ut_parse(self.system, text.encode(), 0)  # UT_ASCII

    def parses(self, text):
        return bool(self.unit(text))

    def convert(self, value, source, target):
        converter = self.lib.ut_get_converter(self.unit(source), self.unit(target))
        if not converter:
            raise AssertionError(f"{source} does not convert to {target}")
        return self.lib.cv_convert_double(converter, value)


class ScanTestCase(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def ok(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def small_disk(self):
        """A 4 MB tmpfs mounted for the test (as root; skipped otherwise)."""
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs")
        disk = self.path("disk")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk], capture_output=True,
                                 text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", disk])
        return disk

    @staticmethod
    def fill(disk, leave):
        """Fills the disk up to `leave` bytes; returns the filler's path."""
        filler = os.path.join(disk, "filler")
        free = os.statvfs(disk)
        with open(filler, "wb") as f:
            f.write(bytes(free.f_bavail * free.f_frsize - leave))
        return filler

    def read(self, name, mode="r"):
        with open(self.path(name), mode) as f:
            return f.read()

    def write(self, name, content):
        with open(self.path(name), "wb" if isinstance(content, bytes) else "w") as f:
            f.write(content)


class ScanUsageErrors(ScanTestCase):
    """A bad request ends before any work: exit 2, one line, no output."""

    CASES = [
        ("range without count", ["--grid", "c=1:2"]),
        ("zero points", ["--grid", "c=1:2:0"]),
        ("negative count", ["--grid", "c=1:2:-3"]),
        ("one point, two values", ["--grid", "c=1:2:1"]),
        ("count not an integer", ["--grid", "c=1:2:2.5"]),
        ("start not a number", ["--grid", "c=x:2:3"]),
        ("infinite stop", ["--grid", "c=1:inf:3"]),
        ("four fields", ["--grid", "c=1:2:3:4"]),
        ("no name", ["--grid", "1:2:3"]),
        ("unknown name", ["--grid", "c=1:2:3", "--grid", "b4=0:1:2"]),
        ("a2 is derived", ["--grid", "c=1:2:3", "--set", "a2=0.1"]),
        ("beyond a51", ["--grid", "c=1:2:3", "--set", "a52=0.1"]),
        ("leading zero", ["--grid", "c=1:2:3", "--set", "a03=0.1"]),
        ("name twice", ["--grid", "c=1:2:3", "--set", "c=2"]),
        ("no elongation", ["--grid", "a4=0:1:3"]),
        ("nothing to scan", []),
        ("grid and input", ["--grid", "c=1:2:3", "--input", "shapes.csv"]),
        ("set with input", ["--input", "shapes.csv", "--set", "a3=0.1"]),
        ("too many points", ["--grid", "c=1:2:1000000", "--grid", "a3=0:1:1000000", "--grid", "a4=0:1:2"]),
        ("shard zero", ["--grid", "c=1:2:3", "--shard", "0/4"]),
        ("shard beyond count", ["--grid", "c=1:2:3", "--shard", "5/4"]),
        ("shard without count", ["--grid", "c=1:2:3", "--shard", "2"]),
        ("shard of zero", ["--grid", "c=1:2:3", "--shard", "1/0"]),
        ("zero threads", ["--grid", "c=1:2:3", "--threads", "0"]),
        ("unknown output", ["--grid", "c=1:2:3", "--outputs", "status,volume"]),
        ("n-grid without radius grid", ["--grid", "c=1:2:3", "--n-grid", "91"]),
        ("n-grid below 2", ["--grid", "c=1:2:3", "--outputs", "radius-grid", "--n-grid", "1"]),
        ("mass number without observables", ["--grid", "c=1:2:3", "--outputs", "shape", "--mass-number", "240"]),
        ("mass number not positive", ["--grid", "c=1:2:3", "--mass-number", "0"]),
        ("unknown format", ["--grid", "c=1:2:3", "--format", "xml"]),
        ("hdf5 to standard output", ["--grid", "c=1:2:3", "--format", "hdf5"]),
        ("resume standard output", ["--grid", "c=1:2:3", "--resume"]),
        ("plot of one axis", ["--grid", "c=1:2:3", "--plot", "map.svg"]),
        ("plot of a one-point axis", ["--grid", "c=1:2:3", "--grid", "a4=0.1", "--plot", "map.svg"]),
        ("plot of a shard", [*GRID, "--plot", "map.svg", "--shard", "1/2"]),
        ("plot of unknown quantity", [*GRID, "--plot", "map.svg", "--plot-quantity", "beta2"]),
        ("plot of an output not asked", [*GRID, "--outputs", "status", "--plot", "map.svg", "--plot-quantity", "q2"]),
        ("plot quantity without plot", [*GRID, "--plot-quantity", "status"]),
        ("positional argument", ["--grid", "c=1:2:3", "2.2"]),
        ("range overflowing to infinity", ["--set", "c=1", "--grid", "a3=-1e308:1e308:3"]),
        # Finite, but its energies and moments would overflow (they were inf
        # and NaN under status 0).
        ("nucleus beyond every nucleus", ["--grid", "c=1:2:3", "--outputs", "energy", "--protons", "1e300"]),
        ("r0 that overflows", ["--grid", "c=1:2:3", "--outputs", "units", "--r0", "1e-300"]),
        # The bound every command puts on a parameter (docs/cli.md).
        ("fixed value beyond the bound", ["--set", "a4=1e300", "--grid", "c=1:2:2"]),
        ("range end beyond the bound", ["--grid", "c=1:2e6:3"]),
        ("infinite set", ["--grid", "c=1:2:3", "--set", "a3=-inf"]),
        ("nan set", ["--grid", "c=1:2:3", "--set", "a3=nan"]),
        ("resume standard output", ["--grid", "c=1:2:3", "--output", "-", "--resume"]),
        # 10^12 cells of a colour map do not fit any machine: refused before
        # anything is allocated (it used to end in std::bad_alloc).
        ("plot beyond the memory", ["--grid", "c=1:2:1000000", "--grid", "a4=0:1:1000000", "--plot", "map.svg"]),
        ("input is the output", ["--input", "shapes.csv", "--output", "./shapes.csv"]),
        ("plot is the output", [*GRID, "--output", "out.csv", "--plot", "out.csv"]),
    ]

    FILE_CASES = [
        ("parameter beyond a51", "c,a3,a52\n2,0,0\n", "shapes.csv:1"),
        ("a2 in the header", "c,a2\n2,0\n", "shapes.csv:1"),
        ("column named like an output", "c,q2\n2,0\n", "column 'q2' has the name of an output column"),
        ("column named like the status", "c,status\n2,0\n", "shapes.csv:1"),
        ("column name with a space", "c,my id\n2,x\n", "shapes.csv:1"),
        ("column twice", "c,a4,a4\n2,0,0\n", "shapes.csv:1"),
        ("header without c", "a3,a4\n0,0\n", "shapes.csv:1"),
        ("not a number", "c,a4\n2,0.1\n2,x\n", "shapes.csv:3"),
        ("empty field", "2,,0.3\n", "shapes.csv:1"),
        ("fields beyond the header", "c,a4\n2,0.1,0.3\n", "shapes.csv:2"),
        ("nan", "2,nan\n", "shapes.csv:1"),
        ("more than 50 parameters", ",".join(["0.01"] * 51) + "\n", "shapes.csv:1"),
        ("no shapes", "# nothing here\n\n", "shapes.csv"),
        # A number in the first line makes it data: the reason is the bad field.
        ("number, then text", "1.5,abc\n", "shapes.csv:1: field 2: 'abc' is not a number"),
        ("quote left open", 'c,id\n2,"U-1\n', "shapes.csv:2: a quoted field is not closed"),
        # Passed-through text that JSON Lines and HDF5 strings cannot hold.
        ("passed text not UTF-8", b"c,id\n2,U\xff236\n", "shapes.csv:2: field 2: not UTF-8"),
        ("passed text with NUL", b'c,id\n2,"U\x00236"\n', "shapes.csv:2: field 2: not UTF-8"),
    ]

    def assert_usage_error(self, result, where=None):
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertTrue(result.stderr.startswith("vorn: "), result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        if where:
            self.assertIn(where, result.stderr)

    def test_bad_requests(self):
        self.write("shapes.csv", SHAPES_CSV)
        for name, args in self.CASES:
            with self.subTest(name, args=args):
                self.assert_usage_error(scan(*args, cwd=self.dir))
                self.assertFalse(os.path.exists(self.path("map.svg")))

    def test_bad_shape_files(self):
        for name, content, where in self.FILE_CASES:
            with self.subTest(name):
                self.write("shapes.csv", content)
                self.assert_usage_error(scan("--input", "shapes.csv", cwd=self.dir), where)

    def test_missing_files_exit_1(self):
        # Every path is checked before any work: nothing is written.
        os.mkdir(self.path("a-dir"))
        for args, reason in ((["--input", "absent.csv"], "No such file"),
                             (["--input", "a-dir"], "is a directory"),
                             (["--grid", "c=1:2:3", "--output", "no-dir/out.csv"], "does not exist"),
                             (["--grid", "c=1:2:3", "--output", "a-dir"], "is a directory"),
                             ([*GRID, "--output", "out.csv", "--plot", "no-dir/map.svg"], "does not exist"),
                             ([*GRID, "--output", "out.csv", "--plot", "a-dir"], "is a directory")):
            with self.subTest(args=args):
                result = scan(*args, cwd=self.dir)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["a-dir"])

    def test_dash_is_standard_input_and_output(self):
        self.write("shapes.csv", SHAPES_CSV)
        from_file = self.ok(scan("--input", "shapes.csv", cwd=self.dir)).stdout
        piped = subprocess.run([VORN, "scan", "--input", "-", "--output", "-"], input=SHAPES_CSV,
                               capture_output=True, text=True, timeout=60, cwd=self.dir)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(piped.stdout, from_file)
        self.assertEqual(sorted(os.listdir(self.dir)), ["shapes.csv"])

    def test_hdf5_absent_is_a_clear_error(self):
        if WITH_HDF5:
            self.skipTest("this vorn writes HDF5")
        result = scan("--grid", "c=1:2:3", "--format", "hdf5", "--output", self.path("s.h5"))
        self.assert_usage_error(result, "built without HDF5")


class ScanValues(ScanTestCase):
    """Every row holds what the single-shape subcommands give for its shape."""

    def test_dash_is_standard_output(self):
        # -o - writes the text formats to standard output, byte for byte the
        # file; no file named "-" and no lock appear.  HDF5 is refused.
        for fmt in ("csv", "jsonl"):
            with self.subTest(fmt=fmt):
                self.ok(scan(*GRID, "-f", fmt, "-o", self.path(f"file.{fmt}")))
                piped = subprocess.run([VORN, "scan", *GRID, "-f", fmt, "-o", "-"], capture_output=True,
                                       timeout=120, cwd=self.dir)
                self.assertEqual(piped.returncode, 0, piped.stderr)
                self.assertEqual(piped.stdout, self.read(f"file.{fmt}", "rb"))
                self.assertFalse(os.path.exists(self.path("-")) or os.path.exists(self.path("-.lock")))
        refused = scan(*GRID, "-f", "hdf5", "-o", "-", cwd=self.dir)
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertEqual(refused.stderr.count("\n"), 1, refused.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["file.csv", "file.jsonl"])

    def test_charge_quadrupole_moment(self):
        # Q20 is the mass moment; a uniform charge density gives the charge
        # moment (Z/A) Q20, in barn.
        rows = rows_of(self.ok(scan(*GRID, "--outputs", "units", "--protons", "94", "--neutrons", "146")).stdout)
        for row in rows:
            if row["energy_status"] == "0":
                self.assertAlmostEqual(float(row["q20_charge_b"]), float(row["q20"]) * 94 / 240,
                                       delta=1e-15 * abs(float(row["q20"])))
            else:
                self.assertEqual(row["q20_charge_b"], "nan")
        self.assertTrue(any(float(row["q20_charge_b"]) > 1 for row in rows if row["energy_status"] == "0"))

    def test_a_failed_energy_says_why(self):
        # A valid shape whose functionals do not converge: the energy fails
        # (status 3) and the row's message says so, in every text format.
        args = ["--grid", "c=0.5", "--grid", "a4=0.7413793103448276", "--outputs", "status,energy"]
        rows = rows_of(self.ok(scan(*args)).stdout)
        self.assertEqual((rows[0]["status"], rows[0]["energy_status"]), ("0", "3"))
        self.assertIn("energy: Shape functionals do not converge", rows[0]["message"])
        row = json_lines_of(self.ok(scan(*args, "-f", "jsonl")).stdout)[0]
        self.assertIn("energy: Shape functionals do not converge", row["message"])

    def test_fast_path(self):
        # The same statuses, messages and placements as the exact path, radii
        # within 1e-13 relative; the definition says which path made them.
        args = [*GRID, "--outputs", "status,shape,radius-grid", "--n-grid", "19"]
        exact = self.ok(scan(*args)).stdout
        fast = self.ok(scan(*args, "--fast")).stdout
        self.assertNotIn("; fast;", exact.splitlines()[0])
        self.assertIn("; fast;", fast.splitlines()[0])
        exact_rows, fast_rows = rows_of(exact), rows_of(fast)
        self.assertEqual(len(fast_rows), len(exact_rows))
        self.assertGreater(len({r["status"] for r in exact_rows}), 1)
        for e, f in zip(exact_rows, fast_rows):
            for name in ("status", "message", "z_shift", "r_theta_0", "r_theta_pi"):
                self.assertEqual(f[name], e[name], name)
            for i in range(19):
                a, b = float(f[f"r_{i}"]), float(e[f"r_{i}"])
                if math.isnan(b):
                    self.assertTrue(math.isnan(a))
                else:
                    self.assertLessEqual(abs(a - b), 1e-13 * b)
        params = ["1.8", "0.08", "0.22", "0.02", "0.01"]
        exact_grid = json.loads(vorn("radius-grid", "--format", "json", "--", *params).stdout)
        fast_grid = json.loads(vorn("radius-grid", "--fast", "--format", "json", "--", *params).stdout)
        self.assertEqual(fast_grid["z_shift"], exact_grid["z_shift"])
        for a, b in zip(fast_grid["r"], exact_grid["r"]):
            self.assertLessEqual(abs(a - b), 1e-13 * b)

    def test_grid_order_and_values(self):
        rows = rows_of(self.ok(scan(*GRID, "--outputs", "status")).stdout)
        self.assertEqual(len(rows), GRID_POINTS)
        self.assertEqual([int(r["index"]) for r in rows], list(range(GRID_POINTS)))
        # First axis slowest; endpoints exact; the unnamed ones zero.
        self.assertEqual(float(rows[0]["c"]), 1.5)
        self.assertEqual(float(rows[-1]["c"]), 3.3)
        self.assertEqual([float(r["a4"]) for r in rows[:9]][0], -0.35)
        self.assertEqual(float(rows[8]["a4"]), 0.77)
        self.assertEqual(float(rows[9]["c"]), 1.5 + (3.3 - 1.5) / 6)
        self.assertTrue(all(float(r["a3"]) == 0.05 for r in rows))
        self.assertEqual(list(rows[0])[:5], ["index", "c", "a3", "a4", "status"])
        self.assertEqual({int(r["status"]) for r in rows}, {0, 1, 4})

    def test_a_single_value_axis_and_a_high_coefficient(self):
        rows = rows_of(self.ok(scan("--grid", "c=2.2", "--grid", "a6=0:0.02:2", "--outputs", "status")).stdout)
        self.assertEqual(list(rows[0])[:7], ["index", "c", "a3", "a4", "a5", "a6", "status"])
        self.assertEqual([(r["c"], r["a6"]) for r in rows], [("2.2", "0"), ("2.2", "0.02")])

    def test_rows_match_the_subcommands(self):
        self.write("shapes.csv", SHAPES_CSV)
        # With the subcommands' default sampling: 181 angles and z points.
        outputs = "status,shape,neck,observables,radius-grid"
        rows = rows_of(self.ok(scan("--input", self.path("shapes.csv"), "--outputs", outputs)).stdout)
        self.assertEqual([int(r["status"]) for r in rows], SHAPE_STATUSES)
        for row in rows:
            params = [row["c"], row["a3"], row["a4"]]
            with self.subTest(params=params):
                shape = json.loads(vorn("shape", "--format", "json", "--", *params).stdout)
                grid = json.loads(vorn("radius-grid", "--format", "json", "--", *params).stdout)
                neck = json.loads(vorn("neck", "--format", "json", "--", *params).stdout)
                self.assertEqual(int(row["status"]), shape["status"])
                self.assertEqual(row["message"], shape["message"])
                # A failed entry's values are NaN in the scan, the library's
                # zeros in the subcommand's JSON document.
                valid = shape["status"] == 0
                for name in ("z_shift", "r_theta_0", "r_theta_pi"):
                    self.assertEqual(float(row[name]) if valid else row[name], shape[name] if valid else "nan", name)
                radii = [float(row[f"r_{i}"]) for i in range(181)]
                self.assertEqual(radii if valid else nan_safe(radii), grid["r"] if valid else [None] * 181)
                self.assertEqual(row["neck_found"], "1" if neck["neck_found"] else "0")
                for name in ("z_neck", "r_neck"):
                    self.assertEqual(row[name] if not neck["neck_found"] else float(row[name]),
                                     neck[name] if neck["neck_found"] else "nan", name)

    def test_observables_columns(self):
        # Relations that hold by construction expose a swapped or misnamed column.
        rows = rows_of(self.ok(scan(*GRID, "--outputs", "observables", "--mass-number", "240")).stdout)
        split = [r for r in rows if r["observables_status"] == "0" and float(r["fraction_left"]) > 0]
        self.assertGreater(len(split), 5)
        for row in split:
            f = {k: float(v) for k, v in row.items() if k != "message"}
            self.assertAlmostEqual(f["volume"], 4 * math.pi / 3, delta=1e-6)
            self.assertAlmostEqual(f["fraction_left"] + f["fraction_right"], 1.0, delta=1e-9)
            self.assertAlmostEqual(f["mass_left"], 240 * f["fraction_left"], delta=1e-9)
            self.assertAlmostEqual(f["volume_left"], f["volume"] * f["fraction_left"], delta=1e-9)
            self.assertAlmostEqual(f["r12"], f["z_right"] - f["z_left"], delta=1e-12)
            self.assertLess(f["z_left"], f["z_right"])

    def test_radius_grid_answers_for_the_shape(self):
        # With the radius grid the pipeline runs once: its tips must be the
        # shape's, as vorn_compute_shape gives them at the same z sampling.
        plain = rows_of(self.ok(scan(*GRID, "--outputs", "shape", "--n-rho-grid", "7")).stdout)
        grid = rows_of(self.ok(scan(*GRID, "--outputs", "shape,radius-grid", "--n-grid", "7")).stdout)
        for a, b in zip(plain, grid):
            for name in ("status", "z_shift", "r_theta_0", "r_theta_pi"):
                self.assertEqual(a[name], b[name], (a["index"], name))

    def test_csv_and_jsonl_agree(self):
        self.write("shapes.csv", SHAPES_CSV)
        args = ["--input", self.path("shapes.csv"), *ALL_OUTPUTS]
        rows = rows_of(self.ok(scan(*args)).stdout)
        docs = json_lines_of(self.ok(scan(*args, "--format", "jsonl")).stdout)
        self.assertEqual(len(docs), len(rows))
        for row, doc in zip(rows, docs):
            self.assertEqual(doc["message"], row["message"])
            self.assertEqual(doc["r"], nan_safe([float(row[f"r_{i}"]) for i in range(7)]))
            for name, value in row.items():
                if name == "message" or name.startswith("r_") and name[2:].isdigit():
                    continue
                self.assertEqual(nan_safe([float(doc[name]) if doc[name] is not None else math.nan]),
                                 nan_safe([float(value)]), name)

    def test_failed_points_carry_nan(self):
        # Failed entries hold no value: NaN in CSV, null in JSON Lines, never
        # the library's zeros, which read as a result.
        self.write("shapes.csv", SHAPES_CSV)
        args = ["--input", self.path("shapes.csv"), *ALL_OUTPUTS]
        rows = rows_of(self.ok(scan(*args)).stdout)
        docs = json_lines_of(self.ok(scan(*args, "--format", "jsonl")).stdout)
        shape_columns = ["z_shift", "r_theta_0", "r_theta_pi", *[f"r_{i}" for i in range(7)]]
        split_columns = ["volume_left", "volume_right", "fraction_left", "fraction_right", "mass_left",
                         "mass_right", "z_left", "z_right", "r12"]
        for row, doc in zip(rows, docs):
            with self.subTest(status=row["status"]):
                failed = row["status"] != "0"
                no_neck = row["neck_found"] == "0"
                self.assertEqual(row["message"] != "", failed)
                for name in shape_columns:
                    self.assertEqual(row[name] == "nan", failed, name)
                self.assertEqual(all(r is None for r in doc["r"]), failed)
                self.assertEqual(doc["z_shift"] is None, failed)
                for name in ("z_neck", "r_neck"):
                    self.assertEqual(row[name] == "nan", no_neck, name)
                    self.assertEqual(doc[name] is None, no_neck, name)
                for name in split_columns:
                    meaningless = row["observables_status"] != "0" or no_neck
                    self.assertEqual(row[name] == "nan", meaningless, name)
        # Every outcome occurs: the test sees NaN and values side by side.
        self.assertTrue({"0", "3", "4"} <= {r["status"] for r in rows})
        self.assertIn("0", {r["neck_found"] for r in rows})

    def test_extra_columns_pass_through(self):
        # IDs and values from another code travel with their shapes: as
        # given in CSV, as strings or numbers in JSON Lines.
        # Text may be quoted as spreadsheets write it, commas and quotes inside.
        self.write("shapes.csv", 'id,c,a3,a4,e_other\n"U-1, ""a"" run",2.2,0.1,0.35,1.25\nU-2,3,0,0.748,\n'
                                 'U-3,2,0,0.749625,-0.5\n')
        rows = rows_of(self.ok(scan("--input", "shapes.csv", "--outputs", "status", cwd=self.dir)).stdout)
        self.assertEqual(list(rows[0])[:6], ["index", "c", "a3", "a4", "id", "e_other"])
        self.assertEqual([(r["id"], r["e_other"]) for r in rows],
                         [('U-1, "a" run', "1.25"), ("U-2", ""), ("U-3", "-0.5")])
        docs = json_lines_of(self.ok(scan("--input", "shapes.csv", "--outputs", "status", "-f", "jsonl",
                                          cwd=self.dir)).stdout)
        self.assertEqual([(d["id"], d["e_other"]) for d in docs],
                         [('U-1, "a" run', 1.25), ("U-2", None), ("U-3", -0.5)])
        self.assertEqual([d["status"] for d in docs], [int(r["status"]) for r in rows])
        # They are part of the scan: another ID is another scan.
        self.ok(scan("--input", "shapes.csv", "--output", "out.csv", cwd=self.dir))
        self.write("shapes.csv", "id,c,a3,a4,e_other\nU-9,2.2,0.1,0.35,1.25\nU-2,3,0,0.748,\nU-3,2,0,0.749625,-0.5\n")
        result = scan("--input", "shapes.csv", "--output", "out.csv", "--resume", cwd=self.dir)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("column id", result.stderr)

    def test_shape_file_forms(self):
        # A header in any order, and ragged rows in the library's order, give
        # the same vectors; missing entries are 0.
        self.write("named.csv", "# shapes\na4,c\n0.35,2.2\n\n0.2,1.8\n")
        self.write("plain.csv", "2.2,0,0.35\n1.8, 0 ,0.2\n")
        self.write("ragged.csv", "2.2,0,0.35\n1.8,0,0.2\n1.5\n")
        self.write("exported.csv", b"\xef\xbb\xbfc,a3,a4\r\n2.2,0,0.35\r\n1.8,0,0.2\r\n")
        named = self.ok(scan("--input", self.path("named.csv"))).stdout
        plain = self.ok(scan("--input", self.path("plain.csv"))).stdout
        exported = self.ok(scan("--input", self.path("exported.csv"))).stdout
        ragged = rows_of(self.ok(scan("--input", self.path("ragged.csv"))).stdout)
        self.assertEqual(named, plain)
        self.assertEqual(exported, plain)
        self.assertEqual([r["a4"] for r in ragged], ["0.35", "0.2", "0"])


class ScanThreads(ScanTestCase):
    def test_output_does_not_depend_on_threads(self):
        formats = [("csv", "out.csv"), ("jsonl", "out.jsonl")]
        if WITH_HDF5:
            formats.append(("hdf5", "out.h5"))
        for fmt, name in formats:
            outputs = []
            for threads in ("1", "3", "16"):
                path = self.path(f"{threads}-{name}")
                self.ok(scan(*WIDE, *ALL_OUTPUTS, "--format", fmt, "--threads", threads, "--output", path))
                with open(path, "rb") as f:
                    outputs.append(f.read())
            with self.subTest(fmt):
                self.assertEqual(outputs[0], outputs[1])
                self.assertEqual(outputs[0], outputs[2])

    def test_threads_lowered_to_fit_memory(self):
        # 4096 threads of a million-point shape analysis need about 100 GB:
        # the run goes on with the threads that fit, and says so.
        with open("/proc/meminfo") as f:
            available = int(re.search(r"MemAvailable:\s+(\d+)", f.read()).group(1)) * 1024
        if available > 80e9:
            self.skipTest("this machine has the memory for 4096 such threads")
        args = ["--grid", "c=2.2", "--set", "a4=0.35", "--outputs", "status,shape", "--n-rho-grid", "1000000"]
        many = scan(*args, "--threads", "4096")
        self.assertEqual(many.returncode, 0, many.stderr)
        self.assertRegex(many.stderr, r"^vorn: 4096 threads would need about \d+ MiB, more than the \d+ MiB "
                                      r"available; running \d+ threads\n$")
        self.assertEqual(many.stdout, self.ok(scan(*args, "--threads", "1")).stdout)

    def test_standard_output_equals_file(self):
        self.ok(scan(*GRID, "--output", self.path("out.csv")))
        self.assertEqual(self.read("out.csv"), self.ok(scan(*GRID, "--threads", "2")).stdout)


class ScanShards(ScanTestCase):
    def test_concatenated_shards_equal_the_scan(self):
        for fmt in ("csv", "jsonl"):
            whole = self.ok(scan(*GRID, "--format", fmt)).stdout
            # 100 shards of 63 points: many are empty.
            for n in (1, 2, 5, 63, 100):
                with self.subTest(fmt=fmt, shards=n):
                    # Every shard is a file of its own: the definition line
                    # (naming its shard) and the CSV header, then its rows;
                    # its rows in order are the scan's.
                    leading = 2 if fmt == "csv" else 1
                    lines = whole.splitlines(keepends=True)
                    rows = []
                    for k in range(1, n + 1):
                        part = self.ok(scan(*GRID, "--format", fmt, "--shard", f"{k}/{n}")).stdout
                        part_lines = part.splitlines(keepends=True)
                        self.assertEqual(part_lines[0].replace(f"{k}/{n}", "1/1"), lines[0])
                        self.assertEqual(part_lines[1:leading], lines[1:leading])
                        rows += part_lines[leading:]
                    self.assertEqual("".join(lines[:leading] + rows), whole)

    def test_hdf5_shards_cover_the_scan(self):
        if not (WITH_HDF5 and H5DUMP):
            self.skipTest("needs HDF5 and h5dump")
        whole = rows_of(self.ok(scan(*GRID)).stdout)
        status = {}
        z_shift = {}
        for k in range(1, 5):
            path = self.path(f"shard{k}.h5")
            self.ok(scan(*GRID, "--format", "hdf5", "--shard", f"{k}/4", "--output", path))
            begin, end = int(h5_attribute(path, "shard_begin")[0]), int(h5_attribute(path, "shard_end")[0])
            offset = [int(v) for v in h5_attribute(path, "offset")]
            dims = h5_dims(path, "status")
            done = h5_values(path, "done")
            # The file holds the block of the grid around its points, and
            # marks exactly those points done.
            first = offset[0] * 9 + offset[1]
            marked = [first + i for i, d in enumerate(done) if d == 1]
            self.assertEqual(marked, list(range(begin, end)))
            self.assertLessEqual(dims[0] * dims[1], 2 * 9 + (end - begin))
            self.assertEqual(h5_values(path, "c"), [float(whole[(offset[0] + i) * 9]["c"]) for i in range(dims[0])])
            for i, (s, z) in enumerate(zip(h5_values(path, "status"), h5_values(path, "z_shift"))):
                if done[i] == 1:
                    status[first + i] = s
                    z_shift[first + i] = z
        self.assertEqual(sorted(status), list(range(GRID_POINTS)))
        self.assertEqual([status[i] for i in range(GRID_POINTS)], [float(r["status"]) for r in whole])
        self.assertEqual(nan_safe([z_shift[i] for i in range(GRID_POINTS)]),
                         nan_safe([float(r["z_shift"]) for r in whole]))


class ScanResume(ScanTestCase):
    def test_resume_after_truncation(self):
        for fmt in ("csv", "jsonl"):
            self.ok(scan(*GRID, "--format", fmt, "--output", self.path("whole")))
            whole = self.read("whole", "rb")
            newlines = [i for i, b in enumerate(whole) if b == ord("\n")]
            cuts = [0, 10, newlines[0], newlines[0] + 1, newlines[5] + 1, newlines[5] + 7,
                    len(whole) - 1, len(whole)]
            for cut in cuts:
                with self.subTest(fmt=fmt, cut=cut):
                    self.write("part", whole[:cut])
                    self.ok(scan(*GRID, "--format", fmt, "--output", self.path("part"), "--resume"))
                    self.assertEqual(self.read("part", "rb"), whole)

    def test_resume_of_a_shard_and_of_nothing(self):
        whole = self.ok(scan(*GRID, "--shard", "2/3")).stdout
        self.write("part.csv", whole[: len(whole) // 2])
        self.ok(scan(*GRID, "--shard", "2/3", "--output", self.path("part.csv"), "--resume"))
        self.assertEqual(self.read("part.csv"), whole)
        self.ok(scan(*GRID, "--output", self.path("new.csv"), "--resume"))
        self.assertEqual(self.read("new.csv"), self.ok(scan(*GRID)).stdout)

    def test_resume_refuses_another_scan(self):
        self.ok(scan(*GRID, "--output", self.path("out.csv")))
        text = self.read("out.csv")
        self.write("part.csv", text[: len(text) // 2])
        for args in (["--grid", "c=1.5:3.3:7", "--grid", "a4=-0.35:0.77:9", "--set", "a3=0.06"],
                     [*GRID, "--outputs", "status,shape"], [*GRID, "--shard", "2/2"],
                     [*GRID, "--mass-number", "240"], [*GRID, "--fast"]):
            with self.subTest(args=args):
                result = scan(*args, "--output", self.path("part.csv"), "--resume")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertEqual(self.read("part.csv"), text[: len(text) // 2])

    def test_resume_checks_the_whole_definition(self):
        # A change that alters only some rows (the mass number: only shapes
        # with a neck) used to pass the sampled lines unnoticed.
        for fmt, leading in (("csv", 2), ("jsonl", 1)):
            with self.subTest(fmt=fmt):
                self.ok(scan(*LONG, "--format", fmt, "--output", self.path("out")))
                lines = self.read("out").splitlines(keepends=True)
                cut = "".join(lines[: leading + 301])
                self.write("part", cut)
                result = scan(*LONG, "--format", fmt, "--mass-number", "240", "--output", self.path("part"),
                              "--resume")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn("holds another scan", result.stderr)
                self.assertIn("mass_number 236", result.stderr)
                self.assertEqual(self.read("part"), cut)

    def test_resume_names_a_damaged_last_line(self):
        for fmt, leading in (("csv", 2), ("jsonl", 1)):
            with self.subTest(fmt=fmt):
                self.ok(scan(*GRID, "--format", fmt, "--output", self.path("out")))
                lines = self.read("out").splitlines(keepends=True)
                damaged = "".join(lines[:40]) + lines[40][:25] + "\x00\x00\x00\n"
                self.write("part", damaged)
                result = scan(*GRID, "--format", fmt, "--output", self.path("part"), "--resume")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("damaged last line", result.stderr)
                self.assertNotIn("another scan", result.stderr)
                self.assertEqual(self.read("part"), damaged)
                # A file that is no scan output is not taken for one.
                self.write("other", "c,a4\n2.2,0.1\n")
                result = scan(*GRID, "--format", fmt, "--output", self.path("other"), "--resume")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("does not begin with a vorn scan definition", result.stderr)

    def test_hdf5_resume_after_interruption(self):
        if not (WITH_HDF5 and H5DUMP):
            self.skipTest("needs HDF5 and h5dump")
        args = [*GRID, *ALL_OUTPUTS, "--format", "hdf5"]
        self.ok(scan(*args, "--output", self.path("whole.h5")))
        whole = self.read("whole.h5", "rb")
        # An interrupted scan: the done mask stops somewhere and the values
        # after it are anything.  Equal scans write equal bytes, so the
        # resumed file must be the uninterrupted one exactly.
        layout = h5_layouts(self.path("whole.h5"))
        for kept in (0, 1, 40, GRID_POINTS - 1):
            with self.subTest(kept=kept):
                damaged = bytearray(whole)
                offset, size = layout["done"]
                damaged[offset + kept: offset + size] = bytes(size - kept)
                for name in ("status", "z_shift", "r"):
                    offset, size = layout[name]
                    per_point = size // GRID_POINTS
                    damaged[offset + kept * per_point: offset + size] = b"\x7f" * (size - kept * per_point)
                self.write("part.h5", bytes(damaged))
                self.ok(scan(*args, "--output", self.path("part.h5"), "--resume"))
                self.assertEqual(self.read("part.h5", "rb"), whole)
        before = os.stat(self.path("part.h5"))
        result = scan(*args[:-2], "--format", "hdf5", "--mass-number", "240", "--output", self.path("part.h5"),
                      "--resume")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("another scan: it has 'mass_number 236' where this run has 'mass_number 240'", result.stderr)
        # Refused without being opened for writing: bytes and time stamp kept.
        self.assertEqual(self.read("part.h5", "rb"), whole)
        self.assertEqual(os.stat(self.path("part.h5")).st_mtime_ns, before.st_mtime_ns)
        # Done points whose values are not this scan's (damage, another build
        # of the library) are refused, as in text outputs; they were kept.
        for name, point in (("z_shift", 0), ("r", GRID_POINTS - 1)):
            with self.subTest(damaged=name):
                damaged = bytearray(whole)
                offset, size = layout[name]
                at = offset + point * (size // GRID_POINTS)
                damaged[at:at + 8] = struct.pack("<d", 0.5)
                self.write("part.h5", bytes(damaged))
                result = scan(*args, "--output", self.path("part.h5"), "--resume")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"{name} of point {point}", result.stderr)


# 4 000 shapes: about a second and a half on one thread, long enough to stop
# a run in the middle.
LONG = ["--grid", "c=1.0:2.6:80", "--grid", "a4=-0.1:0.5:50", "--set", "a3=0.05"]


class ScanFiles(ScanTestCase):
    """Outputs a second writer, a kill or a full disk cannot corrupt."""

    FORMATS = ["csv", "jsonl"] + (["hdf5"] if WITH_HDF5 else [])

    def start(self, *args):
        """A scan running on one thread, stopped once its output exists."""
        path = args[args.index("--output") + 1]
        run = subprocess.Popen([VORN, "scan", *args, "--threads", "1"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (run.poll() is None and run.kill(), run.wait(), run.stderr.close()))
        for _ in range(2000):
            if os.path.exists(path) and os.path.getsize(path) > 0 or run.poll() is not None:
                break
            time.sleep(0.005)
        os.kill(run.pid, signal.SIGSTOP)
        self.assertIsNone(run.poll(), "the scan ended before it could be stopped")
        return run

    def test_second_writer_is_refused(self):
        for fmt in self.FORMATS:
            with self.subTest(fmt=fmt):
                args = [*LONG, "--format", fmt]
                path = self.path(f"out.{fmt}")
                self.ok(scan(*args, "--output", self.path(f"whole.{fmt}")))
                first = self.start(*args, "--output", path)
                held = self.read(f"out.{fmt}", "rb")
                for second_args in (args, [*args, "--resume"], [*LONG, "--format", "jsonl", "--resume"]):
                    second = scan(*second_args, "--output", path)
                    self.assertEqual(second.returncode, 1, second.stderr)
                    self.assertEqual(second.stderr.count("\n"), 1, second.stderr)
                    self.assertIn("another vorn scan", second.stderr)
                    self.assertEqual(self.read(f"out.{fmt}", "rb"), held)
                # Killed, the first run leaves no lock behind: a resume completes it.
                first.kill()
                first.wait()
                self.ok(scan(*args, "--output", path, "--resume"))
                self.assertEqual(self.read(f"out.{fmt}", "rb"), self.read(f"whole.{fmt}", "rb"))
                self.assertFalse(os.path.exists(path + ".lock"))


    def test_kill_while_creating_hdf5(self):
        # Killed at any moment (starting, creating the layout, computing), the
        # run leaves no file or a resumable one, never one --resume cannot open.
        if not WITH_HDF5:
            self.skipTest("needs HDF5")
        args = [*LONG, *ALL_OUTPUTS, "--format", "hdf5"]
        self.ok(scan(*args, "--output", self.path("whole.h5")))
        path = self.path("out.h5")
        for delay in (0.0, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1):
            with self.subTest(delay=delay):
                run = subprocess.Popen([VORN, "scan", *args, "--output", path, "--threads", "1"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(delay)
                run.kill()
                run.wait()
                self.ok(scan(*args, "--output", path, "--resume"))
                self.assertEqual(self.read("out.h5", "rb"), self.read("whole.h5", "rb"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["out.h5", "whole.h5"])
                os.remove(path)

    def test_hdf5_output_is_a_regular_file(self):
        # The new file is renamed over the output's name: over a device or a
        # pipe that would replace the device itself (as root, /dev/null).
        if not WITH_HDF5:
            self.skipTest("needs HDF5")
        pipe = self.path("pipe")
        os.mkfifo(pipe)
        for extra in ([], ["--resume"]):
            result = scan(*GRID, "--format", "hdf5", "--output", pipe, *extra)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("regular file", result.stderr)
            self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
        # Through a symbolic link the target is written and the link kept.
        self.ok(scan(*GRID, "--format", "hdf5", "--output", self.path("whole.h5")))
        self.ok(scan("--grid", "c=1:2:3", "--format", "hdf5", "--output", self.path("real.h5")))
        os.symlink("real.h5", self.path("link.h5"))
        self.ok(scan(*GRID, "--format", "hdf5", "--output", self.path("link.h5")))
        self.ok(scan(*GRID, "--format", "hdf5", "--output", self.path("link.h5"), "--resume"))
        self.assertTrue(os.path.islink(self.path("link.h5")))
        self.assertEqual(self.read("real.h5", "rb"), self.read("whole.h5", "rb"))

    def test_second_writer_under_another_name_is_refused(self):
        # A hard link (or another mount of the directory) names the file
        # being written without its FILE.lock: the file itself is locked too.
        # HDF5 files are locked by HDF5 itself.
        for fmt in ("csv", "jsonl"):
            with self.subTest(fmt=fmt):
                args = [*LONG, "--format", fmt]
                path, other = self.path(f"out.{fmt}"), self.path(f"other.{fmt}")
                first = self.start(*args, "--output", path)
                os.link(path, other)
                held = self.read(f"out.{fmt}", "rb")
                for extra in ([], ["--resume"]):
                    second = scan(*args, "--output", other, *extra)
                    self.assertEqual(second.returncode, 1, second.stderr)
                    self.assertIn("another vorn scan", second.stderr)
                    self.assertEqual(self.read(f"out.{fmt}", "rb"), held)
                first.kill()
                first.wait()

    def test_dangling_link_is_followed(self):
        # A link to a file not yet there: the run creates its target, as the
        # text formats always did (HDF5 replaced the link), and the target's
        # own name shares the link's lock.
        for fmt in self.FORMATS:
            with self.subTest(fmt=fmt):
                args = [*LONG, "--format", fmt]
                link, target = self.path(f"link.{fmt}"), self.path(f"target.{fmt}")
                os.symlink(f"target.{fmt}", link)
                first = self.start(*args, "--output", link)
                second = scan(*args, "--output", target, "--resume")
                self.assertEqual(second.returncode, 1, second.stderr)
                self.assertIn("another vorn scan", second.stderr)
                first.kill()
                first.wait()
                self.ok(scan(*args, "--output", link, "--resume"))
                self.assertTrue(os.path.islink(link))
                self.ok(scan(*args, "--output", self.path(f"whole.{fmt}")))
                self.assertEqual(self.read(f"target.{fmt}", "rb"), self.read(f"whole.{fmt}", "rb"))

    def test_full_disk(self):
        # An output its file system has no room for is refused before it is
        # created: exit 2, one line, nothing written (an HDF5 scan wrote
        # gigabytes of fill values first).  A disk that fills while the scan
        # runs ends it with the system's reason and exit 1 (HDF5 used to crash
        # in its cleanup); once space is freed, --resume gives the file an
        # unhindered run writes.
        disk = self.small_disk()
        slow = ["--grid", "c=1.0:2.6:200", "--grid", "a4=-0.1:0.5:100", "--set", "a3=0.05", "--outputs", "status",
                "--threads", "1"]
        for fmt in self.FORMATS:
            with self.subTest(fmt=fmt, case="refused at once"):
                big = scan("--grid", "c=1:2:1000000", "--grid", "a4=0:1:1000", "--format", fmt, "--output",
                           os.path.join(disk, f"big.{fmt}"))
                self.assertEqual(big.returncode, 2, big.stderr)
                self.assertEqual(big.stderr.count("\n"), 1, big.stderr)
                self.assertIn(f"big.{fmt} would take about", big.stderr)
                self.assertIn("free on its file system", big.stderr)
                self.assertEqual(os.listdir(disk), [])
            with self.subTest(fmt=fmt, case="filled while running"):
                args = [*slow, "--format", fmt]
                self.ok(scan(*args, "--output", self.path(f"whole.{fmt}")))
                path = os.path.join(disk, f"out.{fmt}")
                process = subprocess.Popen([VORN, "scan", *args, "--output", path], stderr=subprocess.PIPE, text=True)
                while process.poll() is None and not os.path.exists(path):
                    time.sleep(0.001)
                process.send_signal(signal.SIGSTOP)
                filler = self.fill(disk, 0)
                process.send_signal(signal.SIGCONT)
                stderr = process.communicate(timeout=60)[1]
                self.assertEqual(process.returncode, 1, stderr)
                self.assertEqual(stderr.count("\n"), 1, stderr)
                self.assertIn("No space left on device", stderr)
                os.remove(filler)
                self.ok(scan(*args, "--output", path, "--resume"))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), self.read(f"whole.{fmt}", "rb"))
                self.assertEqual(os.listdir(disk), [f"out.{fmt}"])
                os.remove(path)


class ScanHdf5(ScanTestCase):
    def setUp(self):
        super().setUp()
        if not (WITH_HDF5 and H5DUMP):
            self.skipTest("needs HDF5 and h5dump")

    def test_a_new_file_is_not_filled_before_its_points_are_computed(self):
        # The layout takes its final size at once, but the values not yet
        # computed take no disk space (a sparse file): the done mask says
        # which points hold values.
        out = self.path("sparse.h5")
        args = ["--grid", "c=1:2:100", "--grid", "a4=0:0.3:100", "--outputs", "status,shape,observables",
                "--threads", "1", "--format", "hdf5", "-o", out]
        process = subprocess.Popen([VORN, "scan", *args], stderr=subprocess.DEVNULL)
        try:
            while process.poll() is None and not os.path.exists(out):
                time.sleep(0.001)
            process.send_signal(signal.SIGSTOP)
            info = os.stat(out)
            self.assertLess(info.st_blocks * 512, info.st_size // 4, "the values were written at creation")
        finally:
            process.kill()
            process.wait()
        self.ok(scan(*args, "--resume"))
        self.ok(scan(*args[:-1], self.path("whole.h5")))
        self.assertEqual(self.read("sparse.h5", "rb"), self.read("whole.h5", "rb"))

    def test_cf_conventions_and_units_udunits2_reads(self):
        # netCDF tools read the units with udunits2: every units attribute of
        # a file with every output must parse, and mean what the column holds
        # (a misspelling can parse as something else: "R0" reads as R^0 = 1,
        # "b^1.5" as 5e-28 m2).
        udunits = udunits2()
        path = self.path("cf.h5")
        self.ok(scan(*GRID, "--outputs", ",".join(ALL_OUTPUT_NAMES), "--n-grid", "5", "-f", "hdf5", "-o", path))
        dump = subprocess.run([H5DUMP, "-A", path], capture_output=True, text=True, check=True).stdout
        parts = re.split(r'\n   DATASET "(\w+)" \{', dump)
        sections = dict(zip(parts[1::2], parts[2::2]))
        units = {name: re.search(r'(?s)ATTRIBUTE "units" \{.*?\(0\): "([^"]*)"', text).group(1)
                 for name, text in sections.items() if 'ATTRIBUTE "units"' in text}
        self.assertGreater(len(units), 40, units)
        for name, text in units.items():
            with self.subTest(name=name, units=text):
                self.assertTrue(udunits.parses(text))
        for name, to, factor in (("q20", "fm^2", 100), ("q20_charge_b", "fm^2", 100), ("q30", "fm^3", 1000),
                                 ("q40", "fm^4", 1e4), ("radius_fm", "m", 1e-15), ("e_deformation", "keV", 1000),
                                 ("theta", "degree", 180 / math.pi), ("r0", "fm", 1)):
            with self.subTest(name=name):
                self.assertAlmostEqual(udunits.convert(1.0, units[name], to), factor, delta=1e-9 * factor)
        for name in ("z_shift", "q2", "volume", "r", "a_heavy", "z_light", "mass_left", "beta2", "c"):
            self.assertEqual(units[name], "1", name)
        self.assertIn('ATTRIBUTE "Conventions"', dump)
        self.assertRegex(dump, r'(?s)ATTRIBUTE "Conventions".*?"CF-1.8"')
        for name in ("status", "observables_status", "energy_status", "neck_found", "done"):
            self.assertIn('ATTRIBUTE "flag_values"', sections[name], name)
            self.assertIn('ATTRIBUTE "flag_meanings"', sections[name], name)
            values = re.search(r'(?s)ATTRIBUTE "flag_values".*?DATA \{\s*\(0\): ([^}]*)\}', sections[name]).group(1)
            meanings = re.search(r'(?s)ATTRIBUTE "flag_meanings".*?\(0\): "([^"]*)"', sections[name]).group(1)
            self.assertEqual(len(values.split(",")), len(meanings.split()), name)
            if name.endswith("status"):
                # -1 not computed and every status the library returns, 6
                # (a refused heap request) among them.
                self.assertEqual([int(v) for v in values.split(",")], list(range(-1, 7)), name)
                self.assertEqual(meanings.split()[-1], "out_of_memory", name)
        q2 = sections["q2"]
        self.assertRegex(q2, r'(?s)"reference_unit".*?"R0\^5"')
        self.assertRegex(q2, r'(?s)"coordinates".*?"a3 mass_number protons neutrons r0"')
        self.assertRegex(dump, r'(?s)ATTRIBUTE "r0_units".*?"fm"')

    def test_a_replaced_output_keeps_its_mode(self):
        out = self.path("private.h5")
        self.write("private.h5", b"old")
        os.chmod(out, 0o600)
        self.ok(scan(*GRID, "--format", "hdf5", "-o", out))
        self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o600)
        self.ok(scan(*GRID, "--format", "hdf5", "-o", self.path("new.h5")))
        umask = os.umask(0)
        os.umask(umask)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("new.h5")).st_mode), 0o666 & ~umask)

    def test_layout_on_the_grid_axes(self):
        path = self.path("scan.h5")
        self.ok(scan(*GRID, *ALL_OUTPUTS, "--format", "hdf5", "--output", path))
        header = subprocess.run([H5DUMP, "-H", path], capture_output=True, text=True, timeout=60)
        self.assertEqual(header.returncode, 0, header.stderr)
        rows = rows_of(self.ok(scan(*GRID, *ALL_OUTPUTS)).stdout)
        self.assertEqual(h5_values(path, "c"), sorted({float(r["c"]) for r in rows}))
        self.assertEqual(h5_values(path, "a4"), [float(r["a4"]) for r in rows[:9]])
        self.assertEqual(h5_attribute(path, "axes"), ["c", "a4"])
        self.assertEqual(h5_attribute(path, "a3"), ["0.050000000000000003"])
        for name in ("status", "z_shift", "neck_found", "q2", "r12", "done"):
            with self.subTest(name):
                self.assertEqual(h5_dims(path, name), [7, 9])
                self.assertEqual(h5_attribute(path, "axes", name), ["c", "a4"])
        self.assertEqual(h5_dims(path, "r"), [7, 9, 7])
        self.assertEqual(h5_attribute(path, "axes", "r"), ["c", "a4", "theta"])
        self.assertIn('DIMENSION_LIST', subprocess.run([H5DUMP, "-A", "-d", "q2", path], capture_output=True,
                                                       text=True).stdout)
        for name in ("status", "z_shift", "neck_found", "z_neck", "q2", "mass_left", "r12"):
            with self.subTest(name):
                self.assertEqual(nan_safe(h5_values(path, name)), nan_safe([float(r[name]) for r in rows]))
        self.assertEqual(nan_safe(h5_values(path, "r")), nan_safe([float(r[f"r_{i}"]) for r in rows for i in range(7)]))
        self.assertEqual(h5_values(path, "done"), [1] * GRID_POINTS)

    def test_units_names_and_nan_for_netcdf_readers(self):
        path = self.path("scan.h5")
        self.ok(scan(*GRID, *ALL_OUTPUTS, "--format", "hdf5", "--output", path))
        rows = rows_of(self.ok(scan(*GRID, *ALL_OUTPUTS)).stdout)
        ds = open_with_xarray(self, path)
        self.assertEqual(ds["q2"]["dims"], ["c", "a4"])
        self.assertEqual(ds["r"]["dims"], ["c", "a4", "theta"])
        for name, var in ds.items():
            with self.subTest(name):
                self.assertTrue(var["attrs"].get("long_name"), var["attrs"])
                if var["dtype"] == "float64":
                    self.assertTrue(var["attrs"].get("units"), var["attrs"])
        self.assertEqual((ds["q2"]["attrs"]["units"], ds["q2"]["attrs"]["reference_unit"]), ("1", "R0^5"))
        self.assertEqual(ds["theta"]["attrs"]["units"], "rad")
        # Failed points read as NaN (missing) in xarray, as in CSV.
        for name in ("z_shift", "z_neck", "r12"):
            self.assertEqual(ds[name]["values"], nan_safe([float(r[name]) for r in rows]), name)
        self.assertIn(None, ds["z_shift"]["values"])

    def test_shape_file_scan_opens_in_xarray(self):
        # It used to fail: params had an unnamed second dimension.
        self.write("shapes.csv", "id,c,a3,a4,e_other\nU-1,2.2,0.1,0.35,1.25\nU-2,3,0,0.748,\n")
        path = self.path("shapes.h5")
        self.ok(scan("--input", self.path("shapes.csv"), "--format", "hdf5", "--output", path))
        ds = open_with_xarray(self, path)
        self.assertEqual(ds["parameter"]["values"], ["c", "a3", "a4"])
        self.assertEqual(ds["params"]["dims"], ["row", "parameter"])
        self.assertEqual(ds["params"]["values"], [2.2, 0.1, 0.35, 3, 0, 0.748])
        self.assertEqual(ds["id"]["values"], ["U-1", "U-2"])
        self.assertEqual(ds["e_other"]["values"], [1.25, None])
        self.assertEqual(ds["e_other"]["dims"], ["row"])
        self.assertEqual(ds["status"]["values"], [0, 2])

    def test_shape_file_scan(self):
        self.write("shapes.csv", SHAPES_CSV)
        path = self.path("shapes.h5")
        self.ok(scan("--input", self.path("shapes.csv"), "--format", "hdf5", "--output", path))
        self.assertEqual(h5_values(path, "status"), SHAPE_STATUSES)
        self.assertEqual(h5_dims(path, "params"), [4, 3])
        self.assertEqual(h5_values(path, "params")[:3], [2.2, 0.1, 0.35])
        self.assertEqual(h5_values(path, "row"), [0, 1, 2, 3])


class ScanPlot(ScanTestCase):
    SVG = "{http://www.w3.org/2000/svg}"

    def plot(self, *args):
        path = self.path("map.svg")
        self.ok(scan(*GRID, "--output", self.path("out.csv"), "--plot", path, *args))
        root = ET.parse(path).getroot()
        self.assertEqual(root.tag, self.SVG + "svg")
        width, height = float(root.get("width")), float(root.get("height"))
        for element in root.iter():
            for name in ("x", "y", "width", "height", "x1", "y1", "x2", "y2"):
                value = element.get(name)
                if value is not None and not value.endswith("%"):
                    self.assertTrue(0 <= float(value) <= max(width, height), (element.tag, name, value))
        texts = [t.text or "" for t in root.iter(self.SVG + "text")]
        return root, texts

    def test_status_map(self):
        root, texts = self.plot()
        ids = {g.get("id") for g in root.iter(self.SVG + "g")}
        self.assertTrue({"map", "axes", "legend"} <= ids, ids)
        self.assertIn("c", texts)
        self.assertIn("a4", texts)
        # The legend counts every shape once, by status.
        rows = rows_of(self.read("out.csv"))
        counts = {}
        for text in texts:
            m = re.fullmatch(r"(\d)  .*  \((\d+)\)", text)
            if m:
                counts[int(m.group(1))] = int(m.group(2))
        expected = {}
        for r in rows:
            expected[int(r["status"])] = expected.get(int(r["status"]), 0) + 1
        self.assertEqual(counts, expected)
        self.assertTrue(any("valid, star-convex" in t for t in texts))
        self.assertIn("fill=\"#0072b2\"", self.read("map.svg"))

    def test_quantity_map(self):
        _, texts = self.plot("--plot-quantity", "r_neck")
        rows = rows_of(self.read("out.csv"))
        necks = [float(r["r_neck"]) for r in rows if r["neck_found"] == "1"]
        self.assertIn(f"no value: no neck  ({len(rows) - len(necks)})", texts)
        lo = next(t for t in texts if t.startswith("min "))
        self.assertAlmostEqual(float(lo[4:]), min(necks), delta=1e-5 * abs(min(necks)))


class ScanProgress(ScanTestCase):
    def test_progress_only_on_a_terminal(self):
        quiet = self.ok(scan(*GRID, "--output", self.path("quiet.csv")))
        self.assertEqual(quiet.stderr, "")
        leader, follower = pty.openpty()
        try:
            result = subprocess.run([VORN, "scan", *GRID, "--output", self.path("tty.csv")], stderr=follower,
                                    stdout=subprocess.DEVNULL, timeout=120)
            os.close(follower)
            follower = None
            shown = b""
            while True:
                try:
                    data = os.read(leader, 4096)
                except OSError:
                    break
                if not data:
                    break
                shown += data
        finally:
            os.close(leader)
            if follower is not None:
                os.close(follower)
        self.assertEqual(result.returncode, 0)
        self.assertIn(f"{GRID_POINTS} shapes computed".encode(), shown)
        self.assertIn(b"shapes/s", shown)
        self.assertEqual(self.read("tty.csv"), self.read("quiet.csv"))


# --- reading HDF5 through h5dump ------------------------------------------


def h5dump(*args):
    result = subprocess.run([H5DUMP, *args], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return result.stdout


def data_block(text):
    body = text[text.index("DATA {") + len("DATA {"):]
    return body[: body.index("}")]


def h5_values(path, name):
    """The values of a dataset in C order, as full-precision floats."""
    text = data_block(h5dump("-m", "%.17g", "-y", "-w", "0", "-d", name, path))
    return [float(v) for v in text.replace(",", " ").split()]


def h5_attribute(path, attribute, dataset=None):
    """The values of an attribute of the root or a dataset, as texts."""
    target = f"{dataset}/{attribute}" if dataset else attribute
    text = data_block(h5dump("-m", "%.17g", "-y", "-w", "0", "-a", target, path))
    return [v.strip().strip('"') for v in re.findall(r'"[^"]*"|[^,\s]+', text)]


def h5_dims(path, name):
    text = h5dump("-H", "-d", name, path)
    dims = re.search(r"DATASPACE\s+SIMPLE \{ \( ([^)]*) \)", text).group(1)
    return [int(v) for v in dims.split(",")]


def h5_layouts(path):
    """Offset and size in the file of every contiguous dataset."""
    text = h5dump("-p", "-H", path)
    layouts = {}
    for m in re.finditer(r'DATASET "([^"]+)".*?CONTIGUOUS\s+SIZE (\d+)\s+OFFSET (\d+)', text, re.S):
        layouts[m.group(1)] = (int(m.group(3)), int(m.group(2)))
    return layouts


# --- reading HDF5 as netCDF through xarray -------------------------------

# Debian's python3-xarray and python3-h5netcdf live with the system Python,
# which may not be the one running the tests.
XARRAY_CHECK = """
import json, math, sys, xarray
with xarray.open_dataset(sys.argv[1], engine="h5netcdf") as ds:
    out = {}
    for name, var in ds.variables.items():
        values = [None if isinstance(v, float) and math.isnan(v) else v for v in var.values.ravel().tolist()]
        out[name] = {"dims": list(var.dims), "attrs": {k: str(v) for k, v in var.attrs.items()},
                     "dtype": str(var.dtype), "values": values}
    print(json.dumps(out))
"""


def xarray_python():
    for python in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
        if os.path.exists(python) and subprocess.run(
                [python, "-c", "import xarray, h5netcdf"], capture_output=True).returncode == 0:
            return python
    return None


def open_with_xarray(test, path):
    """Every variable of the file as xarray reads it, or skips the test."""
    python = xarray_python()
    if python is None:
        test.skipTest("needs python3-xarray and python3-h5netcdf")
    result = subprocess.run([python, "-c", XARRAY_CHECK, path], capture_output=True, text=True, timeout=120)
    test.assertEqual(result.returncode, 0, result.stderr)
    return json.loads(result.stdout)


if __name__ == "__main__":
    VORN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
