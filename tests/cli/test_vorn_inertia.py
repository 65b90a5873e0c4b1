"""The inertia output of `vorn scan` (`--outputs inertia`).

Run by CTest as `python3 test_vorn_inertia.py VORN_BINARY [unittest args]`,
with VORN_WITH_HDF5=1 when vorn writes HDF5 and H5DUMP naming h5dump.

Checks: the columns m_<q_i>_<q_j> of the coordinates the scan varies (grid
axes in their order, or every parameter column of --input) and nothing for
the fixed entries; the spheroid's closed form M_cc = (1 + 1/(2c^3))/5 in
M R0^2; the mirror image a3 -> -a3 flips m_c_a3 and m_a3_a4 only; NaN with
inertia_status where the shape fails; the same values in CSV, JSON Lines and
HDF5 (with units); a passed-through column may not take an inertia name.
"""

import csv
import io
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

VORN = None
WITH_HDF5 = os.environ.get("VORN_WITH_HDF5") == "1"
H5DUMP = os.environ.get("H5DUMP", "")


def vorn(*args):
    return subprocess.run([VORN, *args], capture_output=True, text=True, timeout=120)


def scan_rows(*args):
    result = vorn("scan", *args, "-o", "-")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines(keepends=True)
    assert lines[0].startswith("# vorn scan; "), lines[0]
    return list(csv.DictReader(io.StringIO("".join(lines[1:]))))


class ScanInertia(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_grid_axes_name_the_columns(self):
        rows = scan_rows("--grid", "c=1.2:1.6:2", "--grid", "a3=-0.1:0.1:3", "--grid", "a4=0.1:0.2:2",
                         "--set", "a6=0.01", "--outputs", "inertia")
        names = [n for n in rows[0] if n.startswith("m_")]
        self.assertEqual(names, ["m_c_c", "m_c_a3", "m_c_a4", "m_a3_a3", "m_a3_a4", "m_a4_a4"])
        by_shape = {(r["c"], r["a3"], r["a4"]): r for r in rows}
        for (c, a3, a4), row in by_shape.items():
            self.assertEqual(row["inertia_status"], "0")
            if a3 == "0":
                continue
            mirror = by_shape[(c, "-0.1" if a3 == "0.1" else "0.1", a4)]
            for name in names:
                sign = -1.0 if name in ("m_c_a3", "m_a3_a4") else 1.0
                self.assertAlmostEqual(float(mirror[name]), sign * float(row[name]), places=12, msg=name)

    def test_spheroid_closed_form(self):
        rows = scan_rows("--grid", "c=0.6:3:5", "--outputs", "inertia")
        for row in rows:
            c = float(row["c"])
            self.assertAlmostEqual(float(row["m_c_c"]), 0.2 * (1 + 1 / (2 * c ** 3)), places=14)

    def test_file_scan_takes_every_parameter_column_and_failures_are_nan(self):
        shapes = self.path("shapes.csv")
        with open(shapes, "w") as f:
            f.write("id,c,a3,a4\nx,1.5,0.05,0.2\ny,1,0,-0.3\n")
        rows = scan_rows("--input", shapes, "--outputs", "status,inertia")
        self.assertEqual([n for n in rows[0] if n.startswith("m_")],
                         ["m_c_c", "m_c_a3", "m_c_a4", "m_a3_a3", "m_a3_a4", "m_a4_a4"])
        self.assertEqual(rows[0]["inertia_status"], "0")
        self.assertGreater(float(rows[0]["m_a3_a3"]), 0.0)
        self.assertEqual(rows[1]["inertia_status"], "4")  # the beak
        self.assertTrue(all(math.isnan(float(rows[1][n])) for n in rows[1] if n.startswith("m_")))

    def test_formats_agree(self):
        grid = ["--grid", "c=1.3:1.9:3", "--grid", "a3=0:0.1:2", "--set", "a4=0.15", "--outputs", "inertia"]
        rows = scan_rows(*grid)
        result = vorn("scan", *grid, "-f", "jsonl", "-o", self.path("s.jsonl"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("s.jsonl")) as f:
            objects = [json.loads(line) for line in f.read().splitlines()[1:]]
        for row, obj in zip(rows, objects):
            for name in ("m_c_c", "m_c_a3", "m_a3_a3"):
                self.assertEqual(float(row[name]), obj[name])
        if not WITH_HDF5 or not H5DUMP:
            return
        result = vorn("scan", *grid, "-f", "hdf5", "-o", self.path("s.h5"))
        self.assertEqual(result.returncode, 0, result.stderr)
        dump = subprocess.run([H5DUMP, "-m", "%.17g", "-y", "-w", "0", "-d", "m_c_a3", self.path("s.h5")],
                              capture_output=True, text=True, timeout=60).stdout
        block = dump[dump.index("DATA {") + 6:]
        values = [float(v) for v in block[:block.index("}")].replace(",", " ").split()]
        self.assertEqual(values, [float(r["m_c_a3"]) for r in rows])
        self.assertIn('"M R0^2"', dump)

    def test_passed_through_column_cannot_take_an_inertia_name(self):
        shapes = self.path("shapes.csv")
        with open(shapes, "w") as f:
            f.write("c,a4,m_c_a4\n1.5,0.2,7\n")
        result = vorn("scan", "--input", shapes, "--outputs", "inertia", "-o", "-")
        self.assertEqual(result.returncode, 2)
        self.assertIn("m_c_a4", result.stderr)


if __name__ == "__main__":
    VORN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
