"""`vorn levels`, `vorn energy --shell ws` and the micro output of `vorn scan`.

Run by CTest as `python3 test_vorn_micro.py VORN_BINARY GROUP`, with
VORN_WITH_PNG=1 when vorn renders PNG, VORN_WITH_HDF5=1 when it writes HDF5
and H5DUMP naming h5dump.
"""

import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

VORN = None
WITH_PNG = os.environ.get("VORN_WITH_PNG") == "1"
WITH_HDF5 = os.environ.get("VORN_WITH_HDF5") == "1"
H5DUMP = os.environ.get("H5DUMP", "")

LEAD = ["1.0", "--protons", "82", "--neutrons", "126", "--shells", "10"]
MICRO_COLUMNS = ["micro_status", "e_shell_n", "e_shell_p", "e_pair_n", "e_pair_p", "gap_n", "gap_p",
                 "fermi_n", "fermi_p", "e_micro", "e_total"]
GRID = ["--grid", "c=1:1.3:3", "--grid", "a4=0:0.1:2", "--outputs", "status,micro", "--shells", "8"]


def vorn(*args, cwd=None):
    return subprocess.run([VORN, *args], capture_output=True, text=True, timeout=120, cwd=cwd)


def ok_json(*args):
    result = vorn(*args, "--format", "json")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def rows_of(text):
    lines = text.splitlines(keepends=True)
    assert lines[0].startswith("# vorn scan; "), lines[0]
    return lines[0], list(csv.DictReader(io.StringIO("".join(lines[1:]))))


class Levels(unittest.TestCase):
    def test_json_levels_of_lead(self):
        doc = ok_json("levels", *LEAD)
        levels = doc["levels"]
        self.assertEqual(len(levels), 11 * 12 * 13 // 6)
        self.assertEqual(sorted(levels, key=lambda l: l["e"]), levels)
        self.assertAlmostEqual(sum(2 * l["v2"] for l in levels), 126, delta=1e-9)
        self.assertEqual(doc["gap"], 0)  # N = 126: the gap collapses
        self.assertTrue(all(l["parity"] in (1, -1) and l["omega2"] % 2 == 1 for l in levels))
        # The last occupied and the first empty level enclose the Fermi level.
        occupied = [l["e"] for l in levels if l["v2"] == 1]
        empty = [l["e"] for l in levels if l["v2"] == 0]
        self.assertLess(max(occupied), doc["fermi"])
        self.assertGreater(min(empty), doc["fermi"])

    def test_asymmetric_shape_has_no_parity_and_csv_agrees(self):
        args = ["levels", "1.3", "0.1", "0.05", "--protons", "92", "--neutrons", "144", "--kind", "proton",
                "--shells", "8"]
        doc = ok_json(*args)
        self.assertTrue(all("parity" not in l for l in doc["levels"]))
        self.assertGreater(doc["gap"], 0)
        table = vorn(*args, "--format", "csv")
        self.assertEqual(table.returncode, 0, table.stderr)
        rows = list(csv.DictReader(io.StringIO(table.stdout)))
        self.assertEqual([float(r["e"]) for r in rows], [l["e"] for l in doc["levels"]])
        self.assertTrue(all(r["parity"] == "0" for r in rows))

    def test_mirror_image_has_the_same_levels(self):
        a = ok_json("levels", "1.4", "0.1", "0.1", "--shells", "8")
        b = ok_json("levels", "1.4", "-0.1", "0.1", "--shells", "8")
        for x, y in zip(a["levels"], b["levels"]):
            self.assertAlmostEqual(x["e"], y["e"], delta=1e-6)
        self.assertAlmostEqual(a["fermi"], b["fermi"], delta=1e-6)

    def test_path_and_nilsson_diagram(self):
        with tempfile.TemporaryDirectory() as d:
            picture = os.path.join(d, "nilsson.png" if WITH_PNG else "nilsson.svg")
            result = vorn("levels", "1.0", "--along", "c=0.9:1.2:4", "--shells", "8", "--format", "csv",
                          "--plot", picture)
            self.assertEqual(result.returncode, 0, result.stderr)
            rows = list(csv.DictReader(io.StringIO(result.stdout)))
            self.assertEqual(len(rows), 4 * 9 * 10 * 11 // 6)
            self.assertEqual(sorted({r["c"] for r in rows}), ["0.9", "1", "1.1", "1.2"])
            with open(picture, "rb") as f:
                head = f.read(8)
            self.assertTrue(head.startswith(b"\x89PNG") if WITH_PNG else head.startswith(b"<?xml"))

    def test_usage_errors(self):
        cases = [
            (["levels", "1.0", "--shells", "1"], "--shells"),
            (["levels", "1.0", "--shells", "31"], "--shells"),
            (["levels", "1.0", "--order", "5"], "--order"),
            (["levels", "1.0", "--smoothing", "0"], "--smoothing"),
            (["levels", "1.0", "--hbar-omega", "-1"], "--hbar-omega"),
            (["levels", "1.0", "--protons", "92.5"], "--protons"),
            (["levels", "1.0", "--neutrons", "1"], "--neutrons"),
            (["levels", "1.0", "--kind", "electron"], "--kind"),
            (["levels", "1.0", "--plot", "x.png"], "--along"),
            (["levels", "1.0", "--along", "q=1:2:3"], "--along"),
            (["energy", "1.0", "--shell", "hf"], "--shell"),
        ]
        for args, word in cases:
            with self.subTest(args=args):
                result = vorn(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(word, result.stderr)
                self.assertEqual(len(result.stderr.strip().splitlines()), 1)

    def test_continuum_fermi_level_is_a_status(self):
        # 40 neutrons on 82 protons: the neutron Fermi level lies far above 0.
        result = vorn("levels", "1.0", "--protons", "82", "--neutrons", "250", "--shells", "8")
        self.assertEqual(result.returncode, 13, result.stderr)
        self.assertIn("continuum", result.stderr)


class MicroEnergy(unittest.TestCase):
    def test_parts_add_up_and_lead_is_doubly_magic(self):
        e = ok_json("energy", *LEAD, "--shell", "ws")
        self.assertEqual(e["inputs"]["shell"], "ws")
        self.assertEqual(e["inputs"]["shells"], 10)
        self.assertEqual(e["e_deformation"], 0)
        parts = e["e_shell_n"] + e["e_pair_n"] + e["e_shell_p"] + e["e_pair_p"]
        self.assertAlmostEqual(e["e_micro"], parts, delta=1e-12)
        self.assertAlmostEqual(e["e_total"], e["e_deformation"] + e["e_micro"], delta=1e-12)
        self.assertEqual((e["gap_n"], e["gap_p"]), (0, 0))
        self.assertLess(e["e_shell_n"] + e["e_shell_p"], -8)

    def test_without_shell_the_energy_is_unchanged(self):
        plain = ok_json("energy", "1.2", "0", "0.1")
        self.assertNotIn("e_total", plain)
        ws = ok_json("energy", "1.2", "0", "0.1", "--shell", "ws", "--shells", "8")
        self.assertEqual(plain["e_deformation"], ws["e_deformation"])

    def test_scan_rows_match_the_energy_command(self):
        result = vorn("scan", *GRID, "--threads", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        header, rows = rows_of(result.stdout)
        for item in ("shells 8", "smoothing 1.2", "order 6", "smoothing_cut 0", "outputs status,micro"):
            self.assertIn(item, header)
        self.assertEqual(len(rows), 6)
        row = rows[-1]
        e = ok_json("energy", row["c"], row["a3"], row["a4"], "--shell", "ws", "--shells", "8")
        for name in MICRO_COLUMNS[1:]:
            self.assertEqual(float(row[name]), e[name], name)

    def test_resume_refuses_other_settings(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "scan.csv")
            first = vorn("scan", *GRID, "-o", path)
            self.assertEqual(first.returncode, 0, first.stderr)
            for option, value, item in (("--smoothing", "1.0", "smoothing"), ("--order", "4", "order")):
                with self.subTest(option):
                    again = vorn("scan", *GRID, option, value, "-o", path, "--resume")
                    self.assertEqual(again.returncode, 2, again.stderr)
                    self.assertIn("holds another scan", again.stderr)
                    self.assertIn(item, again.stderr)

    def test_settings_need_the_micro_output(self):
        result = vorn("scan", "--grid", "c=1:1.2:2", "--shells", "8")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("add micro to --outputs", result.stderr)

    def test_hdf5_units_and_settings(self):
        if not (WITH_HDF5 and H5DUMP):
            self.skipTest("needs HDF5 and h5dump")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "scan.h5")
            out = vorn("scan", *GRID, "--format", "hdf5", "-o", path)
            self.assertEqual(out.returncode, 0, out.stderr)
            dump = subprocess.run([H5DUMP, "-A", "-d", "e_total", path], capture_output=True, text=True).stdout
            self.assertIn('"MeV"', dump)
            root = subprocess.run([H5DUMP, "-A", "-a", "shells", path], capture_output=True, text=True).stdout
            self.assertIn("8", root)


if __name__ == "__main__":
    VORN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
