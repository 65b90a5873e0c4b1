"""`vorn energy` and the energy and units outputs of `vorn scan`.

Run by CTest as `python3 test_vorn_energy.py VORN_BINARY [unittest args]`,
with VORN_WITH_HDF5=1 when vorn writes HDF5 and H5DUMP naming h5dump.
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

ASYMMETRIC = ["1.6", "0.05", "0.25", "0.02", "0.05"]
ENERGY_COLUMNS = ["energy_status", "b_surface", "b_coulomb", "b_curvature", "e_surface", "e_coulomb",
                  "e_curvature", "e_deformation"]
UNITS_COLUMNS = ["energy_status", "radius_fm", "q20", "q30", "q40", "beta2", "beta3", "beta4", "heavy_side",
                 "a_heavy", "a_light", "z_heavy", "z_light", "r12_fm", "r_neck_fm", "z_neck_fm"]
GRID = ["--grid", "c=1:2.2:4", "--grid", "a4=0:0.6:3", "--set", "a3=0.04"]


def vorn(*args):
    return subprocess.run([VORN, *args], capture_output=True, text=True, timeout=120)


def energy_json(*args):
    result = vorn("energy", *args, "--format", "json")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def rows_of(text):
    lines = text.splitlines(keepends=True)
    assert lines[0].startswith("# vorn scan; "), lines[0]
    return list(csv.DictReader(io.StringIO("".join(lines[1:]))))


class EnergyCommand(unittest.TestCase):
    def test_sphere_and_defaults(self):
        e = energy_json("1.0")
        self.assertEqual(e["inputs"]["protons"], 92)
        self.assertEqual(e["inputs"]["neutrons"], 144)
        self.assertEqual(e["inputs"]["model"], "lsd")
        self.assertEqual(e["inputs"]["r0"], 1.21725)
        self.assertEqual(e["e_deformation"], 0)
        self.assertEqual((e["b_surface"], e["b_coulomb"], e["b_curvature"]), (1, 1, 1))
        self.assertEqual(e["mass_number"], 236)

    def test_agrees_with_the_scan_row(self):
        for model in ("lsd", "ms"):
            e = energy_json(*ASYMMETRIC, "--model", model, "--protons", "94", "--neutrons", "146")
            scan = vorn("scan", "--set", "c=1.6", "--set", "a3=0.05", "--set", "a4=0.25", "--set", "a5=0.02",
                        "--grid", "a6=0.05", "--outputs", "energy,units", "--model", model,
                        "--protons", "94", "--neutrons", "146")
            self.assertEqual(scan.returncode, 0, scan.stderr)
            row = rows_of(scan.stdout)[0]
            for name in ENERGY_COLUMNS[1:] + ["q20", "q30", "a_heavy", "r12_fm", "r_neck_fm"]:
                with self.subTest(model=model, name=name):
                    self.assertEqual(float(row[name]), e[name])
            self.assertEqual(int(row["heavy_side"]), e["heavy_side"])

    def test_csv_and_table_name_the_four_fields(self):
        for fmt in ("csv", "table"):
            out = vorn("energy", *ASYMMETRIC, "--format", fmt)
            self.assertEqual(out.returncode, 0, out.stderr)
            for name in ("b_surface", "b_coulomb", "b_curvature", "e_deformation"):
                self.assertIn(name, out.stdout)

    def test_bad_nucleus_is_a_usage_error(self):
        for args in (["--protons", "nan"], ["--neutrons", "0"], ["--r0", "-1"], ["--model", "frdm"],
                     ["--protons", "x"], ["--neutrons", "1e300"], ["--r0", "1e-300"]):
            with self.subTest(args=args):
                out = vorn("energy", "1.2", *args)
                self.assertEqual(out.returncode, 2)
                self.assertEqual(out.stdout, "")
                self.assertEqual(len(out.stderr.splitlines()), 1, out.stderr)

    def test_rejected_shape_exits_with_its_status(self):
        out = vorn("energy", "1.0", "0.0", "-0.3")
        self.assertEqual(out.returncode, 14, out.stderr)


class EnergyScan(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def test_columns_and_nan_for_failed_points(self):
        out = vorn("scan", "--grid", "c=0.5:3:6", "--grid", "a4=-0.4:0.8:5", "--outputs", "status,energy,units")
        self.assertEqual(out.returncode, 0, out.stderr)
        rows = rows_of(out.stdout)
        header = out.stdout.splitlines()[1].split(",")
        for name in ENERGY_COLUMNS + UNITS_COLUMNS:
            self.assertIn(name, header)
        failed = [r for r in rows if r["energy_status"] != "0"]
        good = [r for r in rows if r["energy_status"] == "0"]
        self.assertTrue(failed and good)
        for r in failed:
            self.assertEqual(r["e_deformation"], "nan")
            self.assertEqual(r["q20"], "nan")
        for r in good:
            self.assertTrue(math.isfinite(float(r["e_deformation"])))
        self.assertIn("; protons 92; neutrons 144; model lsd; r0 1.21725", out.stdout.splitlines()[0])

    def test_jsonl_nulls(self):
        out = vorn("scan", "--grid", "c=0.5:1.5:3", "--grid", "a4=-0.4:0.2:3", "--outputs", "energy",
                   "--format", "jsonl")
        self.assertEqual(out.returncode, 0, out.stderr)
        objects = [json.loads(line) for line in out.stdout.splitlines()[1:]]
        self.assertTrue(any(o["energy_status"] != 0 and o["e_deformation"] is None for o in objects))
        self.assertTrue(any(o["energy_status"] == 0 and o["e_deformation"] is not None for o in objects))

    def test_nucleus_options_need_the_energy(self):
        for args in (["--outputs", "shape", "--protons", "94"],
                     ["--outputs", "observables,energy", "--protons", "94", "--mass-number", "236"],
                     ["--outputs", "energy", "--model", "frdm"]):
            with self.subTest(args=args):
                out = vorn("scan", "--grid", "c=1:2:3", *args)
                self.assertEqual(out.returncode, 2)
                self.assertEqual(len(out.stderr.splitlines()), 1, out.stderr)

    def test_observables_count_the_energys_nucleus(self):
        out = vorn("scan", "--grid", "c=2:2:1", "--set", "a4=0.6", "--outputs", "observables,energy",
                   "--protons", "94", "--neutrons", "146")
        self.assertEqual(out.returncode, 0, out.stderr)
        row = rows_of(out.stdout)[0]
        self.assertAlmostEqual(float(row["mass_left"]), 120.0, delta=1e-9)

    def test_resume_refuses_another_nucleus(self):
        path = os.path.join(self.dir, "scan.csv")
        first = vorn("scan", *GRID, "--outputs", "energy", "-o", path)
        self.assertEqual(first.returncode, 0, first.stderr)
        again = vorn("scan", *GRID, "--outputs", "energy", "--protons", "94", "-o", path, "--resume")
        self.assertEqual(again.returncode, 2, again.stderr)
        self.assertIn("holds another scan", again.stderr)
        self.assertIn("protons 92", again.stderr)

    def test_hdf5_units_and_long_names(self):
        if not (WITH_HDF5 and H5DUMP):
            self.skipTest("needs HDF5 and h5dump")
        path = os.path.join(self.dir, "scan.h5")
        out = vorn("scan", *GRID, "--outputs", "energy,units", "--format", "hdf5", "-o", path)
        self.assertEqual(out.returncode, 0, out.stderr)
        for name, units in (("e_deformation", "MeV"), ("q20", "b"), ("q30", "1000 fm^3"), ("r12_fm", "fm"),
                            ("b_surface", "1")):
            with self.subTest(name):
                dump = subprocess.run([H5DUMP, "-A", "-d", name, path], capture_output=True, text=True).stdout
                self.assertRegex(dump, r'(?s)ATTRIBUTE "units".*?"' + re.escape(units) + '"')
                self.assertIn('ATTRIBUTE "long_name"', dump)
        root = subprocess.run([H5DUMP, "-A", "-a", "model", path], capture_output=True, text=True).stdout
        self.assertIn('"lsd"', root)


if __name__ == "__main__":
    VORN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
