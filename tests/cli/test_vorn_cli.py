"""Command-line behaviour of vorn: exit codes, formats, the default shape,
the two roads into the library and the SVG plot.

Run by CTest as `python3 test_vorn_cli.py VORN_BINARY [unittest args]`.
"""

import csv
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

VORN = None
DEFAULT_SHAPE = ["2.2", "0.1", "0.35"]
# A shape whose neck is so thin that no shift makes it star-convex, and one
# whose profile dips below the beak threshold without reaching zero.
NOT_STAR_CONVEX = ["3", "0", "0.748"]
BEAK = ["2", "0", "0.749625"]


def vorn(*args):
    return subprocess.run([VORN, *args], capture_output=True, text=True, timeout=120)


def vorn_json(*args):
    result = vorn(*args, "--format", "json")
    return result, json.loads(result.stdout, parse_constant=reject_constant)


def reject_constant(name):
    raise ValueError(f"non-standard JSON constant {name}")


class UsageErrors(unittest.TestCase):
    """Every malformed command line: exit 2, one line on stderr, nothing on stdout."""

    CASES = [
        ("letters after a number", ["radius-grid", "1.8x"]),
        ("not a number", ["shape", "abc"]),
        ("empty parameter", ["coefficients", ""]),
        ("number out of double range", ["coefficients", "1e999"]),
        ("grid size not an integer", ["radius-grid", "--n-grid", "12a"]),
        ("grid size below 2", ["radius-grid", "--n-grid", "1"]),
        ("grid size above the cap", ["radius-grid", "--n-grid", "2147483647"]),
        ("grid size beyond int64", ["radius-grid", "--n-grid", "99999999999999999999999"]),
        ("negative core grid size", ["radius-grid", "--n-rho-grid", "-5"]),
        ("huge profile", ["profile", "--n-z", "5000000"]),
        ("huge neck grid", ["neck", "--n-rho-grid", "100000000"]),
        ("huge optimum grid", ["optimum", "--n-rho-grid", "1e9"]),
        ("missing option value", ["radius-grid", "--n-grid"]),
        ("missing output file", ["coefficients", "--output"]),
        ("unknown option", ["radius-grid", "--bogus"]),
        ("unknown option without subcommand", ["--bogus"]),
        ("unknown format", ["neck", "--format", "xml"]),
        ("radius without angles", ["radius", "1.0"]),
        ("malformed angle", ["radius", "1.0", "--theta", "1,x"]),
        ("malformed shift", ["radius", "1.0", "--theta", "1", "--z-shift", "abc"]),
    ]

    def test_usage_errors(self):
        for name, args in self.CASES:
            with self.subTest(name, args=args):
                result = vorn(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("vorn: "), result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)

    def test_help_and_version_succeed(self):
        for args in (["--help"], ["radius-grid", "--help"], ["--version"]):
            with self.subTest(args=args):
                result = vorn(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotEqual(result.stdout, "")


class LibraryStatus(unittest.TestCase):
    """A nonzero library status exits with 10 + status and its message on stderr."""

    CASES = [
        ("zero elongation", ["radius-grid", "0"], 3, "Elongation c must be positive"),
        ("negative elongation", ["shape", "-2"], 3, "Elongation c must be positive"),
        ("nan elongation", ["radius-grid", "nan"], 1, "Invalid shape"),
        ("not star-convex", ["radius-grid", *NOT_STAR_CONVEX], 2, "not star-convex"),
        ("not star-convex, core road", ["radius-grid", *NOT_STAR_CONVEX, "--n-rho-grid", "181"], 2,
         "not star-convex"),
        ("beak", ["shape", *BEAK], 4, "beak singularity"),
        ("neck of zero elongation", ["neck", "0"], 3, "c <= 1e-10"),
        ("neck of zero elongation, core road", ["neck", "0", "--n-rho-grid", "500"], 3, "c <= 1e-10"),
        ("optimum of zero elongation", ["optimum", "0"], 3, "c <= 1e-10"),
        ("profile of zero elongation", ["profile", "0"], 3, "Elongation c must be positive"),
    ]

    def test_status_exit_codes(self):
        for name, args, status, text in self.CASES:
            with self.subTest(name, args=args):
                result = vorn(*args)
                self.assertEqual(result.returncode, 10 + status, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertIn(text, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)

    def test_json_document_on_failure(self):
        result, doc = vorn_json("radius-grid", *NOT_STAR_CONVEX)
        self.assertEqual(result.returncode, 12)
        self.assertEqual(doc["status"], 2)
        self.assertEqual(doc["message"], "Shape is not star-convex and no valid z-shift found")
        self.assertEqual(doc["z_shift"], 0)
        self.assertEqual(doc["r"], [0] * 181)


class Formats(unittest.TestCase):
    def test_tips_round_trip_exactly(self):
        # The library sets R(0) = z_shift + c and R(pi) = |z_shift - c| exactly,
        # so any loss of digits in printing shows up as an inequality here.
        for fmt in ("json", "csv"):
            with self.subTest(fmt):
                result = vorn("radius-grid", *DEFAULT_SHAPE, "--format", fmt)
                self.assertEqual(result.returncode, 0, result.stderr)
                if fmt == "json":
                    doc = json.loads(result.stdout)
                    r, z_shift = doc["r"], doc["z_shift"]
                else:
                    rows = list(csv.DictReader(io.StringIO(result.stdout)))
                    r = [float(row["r"]) for row in rows]
                    z_shift = float(rows[0]["z_shift"])
                c = float(DEFAULT_SHAPE[0])
                self.assertEqual(len(r), 181)
                self.assertEqual(r[0], z_shift + c)
                self.assertEqual(r[-1], abs(z_shift - c))

    def test_coefficients_are_exact(self):
        cases = [
            (["1.5", "0", "0.75"], "a2", 0.25),
            (["1.5", "0", "0.75", "0", "0.5"], "a2", 0.75 / 3 - 0.5 / 5),
            (["1.0", "0.25"], "z_shift", (1.0 * 0.477464829275686) * 0.25),
        ]
        for params, name, expected in cases:
            with self.subTest(params=params):
                _, doc = vorn_json("coefficients", *params)
                self.assertEqual(doc[name], expected)

    def test_csv_and_json_agree(self):
        for args in (["profile", "--n-z", "11"], ["radius", "1.8", "0.08", "--theta", "0,0.7,2", "--z-shift", "0.1"]):
            with self.subTest(args=args):
                _, doc = vorn_json(*args)
                rows = list(csv.DictReader(io.StringIO(vorn(*args, "--format", "csv").stdout)))
                for name in rows[0]:
                    self.assertEqual([float(row[name]) for row in rows], doc[name], name)

    def test_non_finite_results_keep_json_valid(self):
        result, doc = vorn_json("coefficients", "1", "0", "nan")
        self.assertEqual(result.returncode, 0)
        self.assertIsNone(doc["a2"])
        self.assertEqual(doc["inputs"]["params"][:2], [1, 0])
        self.assertIsNone(doc["inputs"]["params"][2])

    def test_table_columns_are_aligned(self):
        result = vorn("radius-grid", "--n-grid", "13")
        self.assertEqual(result.returncode, 0, result.stderr)
        block = result.stdout.split("\n\n", 1)[1].splitlines()
        self.assertEqual(len(block), 14)
        self.assertEqual(len({len(line) for line in block}), 1, block)

    def test_output_file_matches_stdout(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "neck.json")
            to_file = vorn("neck", "--format", "json", "--output", path)
            self.assertEqual(to_file.returncode, 0, to_file.stderr)
            self.assertEqual(to_file.stdout, "")
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), vorn("neck", "--format", "json").stdout)

    def test_unwritable_output_exits_1(self):
        result = vorn("coefficients", "--output", "/nonexistent-dir/x.csv")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count("\n"), 1)


class DefaultShape(unittest.TestCase):
    def test_bare_vorn_is_the_radius_grid_of_the_default_shape(self):
        expected = vorn("radius-grid", *DEFAULT_SHAPE, "--n-grid", "181")
        self.assertEqual(expected.returncode, 0, expected.stderr)
        for args in ([], ["radius-grid"], ["--n-grid", "181"]):
            with self.subTest(args=args):
                self.assertEqual(vorn(*args).stdout, expected.stdout)

    def test_default_shape_has_a_neck_and_asymmetric_tips(self):
        _, neck = vorn_json("neck")
        self.assertEqual(neck["status"], 0)
        self.assertTrue(neck["neck_found"])
        _, shape = vorn_json("shape")
        self.assertEqual(shape["status"], 0)
        self.assertNotEqual(shape["r_theta_0"], shape["r_theta_pi"])

    def test_negative_parameters_need_no_separator(self):
        a, _ = vorn_json("radius", "2", "-0.1", "--theta", "1")
        b, _ = vorn_json("radius", "2", "-.1", "--theta", "1")
        self.assertEqual(a.returncode, 0, a.stderr)
        self.assertEqual(a.stdout, b.stdout)


class CoreRoad(unittest.TestCase):
    """The C++ core with the size the C entry uses must give identical numbers."""

    CASES = [
        (["radius-grid", "--n-grid", "181"], ["--n-rho-grid", "181"]),
        (["radius-grid", "1.8", "0.08", "0.22", "--n-grid", "150"], ["--n-rho-grid", "150"]),
        (["neck"], ["--n-rho-grid", "1001"]),
        (["neck", "2", "0", "0.6"], ["--n-rho-grid", "1001"]),
    ]

    def test_core_matches_c_entry(self):
        for args, core_option in self.CASES:
            with self.subTest(args=args):
                c_result, c_doc = vorn_json(*args)
                core_result, core_doc = vorn_json(*args, *core_option)
                self.assertEqual(c_result.returncode, 0, c_result.stderr)
                self.assertEqual(core_result.returncode, 0, core_result.stderr)
                for key in c_doc:
                    if key != "inputs":
                        self.assertEqual(core_doc[key], c_doc[key], key)

    def test_core_grid_size_reaches_the_library(self):
        # This shape needs a star-convexity shift beyond its centre of mass,
        # and that shift depends on the z sampling.
        shifted = ["radius-grid", "2.6", "0.35", "0.6", "0.1", "--n-grid", "19"]
        _, coarse = vorn_json(*shifted, "--n-rho-grid", "100")
        _, fine = vorn_json(*shifted, "--n-rho-grid", "4000")
        _, c_entry = vorn_json(*shifted)
        self.assertNotEqual(coarse["z_shift"], fine["z_shift"])
        self.assertNotEqual(coarse["z_shift"], c_entry["z_shift"])


class Robustness(unittest.TestCase):
    """Hostile numbers end in a defined exit code, never a signal."""

    CASES = [
        ["radius-grid", "inf"],
        ["radius-grid", "--", "-inf", "nan"],
        ["radius-grid", "1e300", "1e300"],
        ["radius-grid", "1e-300"],
        ["radius-grid", "2", "nan", "0.3", "--n-rho-grid", "100"],
        ["shape", "1.5", "inf"],
        ["profile", "nan"],
        ["profile", "1e308", "-1e308", "--n-z", "3"],
        ["radius", "nan", "--theta", "nan,inf", "--z-shift", "inf"],
        ["radius", "1e-320", "--theta", "1"],
        ["neck", "1e308", "1e308", "1e308"],
        ["neck", "inf", "--n-rho-grid", "101"],
        ["coefficients", "--", "-inf", "inf", "inf"],
        ["optimum", "inf", "nan"],
        ["radius-grid", "2"] + ["0.001"] * 150,
    ]

    def test_no_crash(self):
        for args in self.CASES:
            with self.subTest(args=args):
                result = vorn(args[0], "--format", "json", *args[1:])
                self.assertIn(result.returncode, (0, 11, 12, 13, 14), result.stderr)
                json.loads(result.stdout, parse_constant=reject_constant)


def numbers_in(text):
    out = []
    for token in text.replace(",", " ").split():
        token = token.lstrip("MLAZ")
        try:
            out.append(float(token))
        except ValueError:
            pass
    return out


class Plot(unittest.TestCase):
    SVG = "{http://www.w3.org/2000/svg}"

    def plot(self, *args):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        path = os.path.join(tmp.name, "shape.svg")
        result = vorn(*args, "--plot", path)
        return result, path

    def test_default_plot_is_well_formed(self):
        result, path = self.plot()
        self.assertEqual(result.returncode, 0, result.stderr)
        root = ET.parse(path).getroot()
        self.assertEqual(root.tag, self.SVG + "svg")
        width, height = float(root.get("width")), float(root.get("height"))
        self.assertEqual(root.get("viewBox"), f"0 0 {root.get('width')} {root.get('height')}")
        ids = {g.get("id") for g in root.iter(self.SVG + "g")}
        self.assertTrue({"meridian", "radius"} <= ids, ids)
        texts = " ".join(t.text or "" for t in root.iter(self.SVG + "text"))
        self.assertIn("neck", texts)
        # Every coordinate is a finite number on the page.
        for element in root.iter():
            for name in ("x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "d"):
                value = element.get(name)
                if value is None or value.endswith("%"):
                    continue
                for v in numbers_in(value):
                    self.assertTrue(math.isfinite(v), (element.tag, name, value))
                    self.assertTrue(-1 <= v <= max(width, height) + 1, (element.tag, name, value))

    def test_sphere_has_no_neck(self):
        result, path = self.plot("1.0")
        self.assertEqual(result.returncode, 0, result.stderr)
        texts = " ".join(t.text or "" for t in ET.parse(path).getroot().iter(self.SVG + "text"))
        self.assertNotIn("neck", texts)

    def test_failed_shape_writes_no_plot(self):
        result, path = self.plot("radius-grid", *NOT_STAR_CONVEX)
        self.assertEqual(result.returncode, 12)
        self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    VORN = sys.argv.pop(1)
    unittest.main()
