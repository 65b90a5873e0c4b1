"""Command-line behaviour of vorn: exit codes, formats, the default shape,
the two roads into the library, the observables and the SVG plot.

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
        ("mass number not a number", ["observables", "--mass-number", "u235"]),
        ("mass number zero", ["observables", "--mass-number", "0"]),
        ("mass number negative", ["observables", "--mass-number", "-236"]),
        ("mass number not finite", ["observables", "--mass-number", "inf"]),
        ("missing mass number", ["observables", "--mass-number"]),
        # Parameters the library cannot evaluate: non-finite, or so large that
        # its sums overflow or lose every digit of the shape.
        ("nan parameter", ["profile", "nan"]),
        ("nan elongation, default command", ["nan"]),
        ("infinite parameter", ["radius-grid", "--", "-inf"]),
        ("profile overflows", ["profile", "1e308"]),
        ("neck of a huge vector", ["neck", "1e300", "0", "1e300"]),
        ("just beyond the bound", ["shape", "1.5", "0", "1000000.5"]),
        ("huge observables", ["observables", "1e300", "1e300"]),
        ("non-finite angle", ["radius", "1", "--theta", "0.5,nan"]),
        ("non-finite shift", ["radius", "1", "--theta", "1", "--z-shift", "inf"]),
        ("huge shift", ["radius", "1", "--theta", "1", "--z-shift", "-1e300"]),
        ("101 entries", ["radius-grid", "2"] + ["0"] * 100),
        ("101 entries, coefficients", ["coefficients", "2"] + ["0.001"] * 100),
        ("unknown command", ["foo", "1.5"]),
    ]

    def test_usage_errors(self):
        for name, args in self.CASES:
            with self.subTest(name, args=args):
                result = vorn(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("vorn: "), result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)

    def test_messages_say_why(self):
        for args, text in ((["foo"], "vorn: unknown command 'foo'"),
                           (["profile", "nan"], "vorn: parameter c: nan is not a finite number"),
                           (["neck", "1", "0", "1e300"], "vorn: parameter a4: 1e+300 is beyond \u00b11e6"),
                           (["coefficients", "1"] + ["0"] * 100, "vorn: 101 parameter entries: at most 100")):
            with self.subTest(args=args):
                stderr = vorn(*args).stderr
                self.assertTrue(stderr.startswith(text), stderr)

    def test_bound_and_count_limits_are_inclusive(self):
        # 100 entries reach the library (a101 enters the shift), and the
        # bound itself is accepted; a2 = a4/3 is exact at 1e6 too.
        result, doc = vorn_json("coefficients", "1", *["0"] * 98, "1e-3")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotEqual(doc["z_shift"], 0.0)
        result, doc = vorn_json("coefficients", "1", "0", "1e6")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(doc["a2"], 1e6 / 3)

    def test_version_names_tool_and_loaded_library(self):
        result = vorn("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2, result.stdout)
        self.assertRegex(lines[0], r"^vorn \d+\.\d+\.\d+$")
        self.assertRegex(lines[1], r"^libvorn_parameterization \d+\.\d+\.\d+ \(loaded\)$")
        # Built in one tree, tool and library carry one version.
        self.assertEqual(lines[0].split()[1], lines[1].split()[1])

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
        ("not star-convex", ["radius-grid", *NOT_STAR_CONVEX], 2, "not star-convex"),
        ("not star-convex, core road", ["radius-grid", *NOT_STAR_CONVEX, "--n-rho-grid", "181"], 2,
         "not star-convex"),
        ("beak", ["shape", *BEAK], 4, "beak singularity"),
        ("neck of zero elongation", ["neck", "0"], 3, "c <= 1e-10"),
        ("neck of zero elongation, core road", ["neck", "0", "--n-rho-grid", "500"], 3, "c <= 1e-10"),
        ("optimum of zero elongation", ["optimum", "0"], 3, "c <= 1e-10"),
        ("profile of zero elongation", ["profile", "0"], 3, "Elongation c must be positive"),
        ("observables of zero elongation", ["observables", "0"], 3, "Elongation c must be positive"),
        # vorn_a2, vorn_z_shift and the radius entry do not look at c; the
        # tool refuses such a vector as every other subcommand does.
        ("coefficients of zero elongation", ["coefficients", "0", "0.1"], 3, "Elongation c must be positive"),
        ("coefficients of tiny elongation", ["coefficients", "1e-10"], 3, "Elongation c must be positive"),
        ("radius of negative elongation", ["radius", "-1.5", "--theta", "1"], 3,
         "Elongation c must be positive"),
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

    def test_refused_coefficients_keep_the_json_document(self):
        result, doc = vorn_json("coefficients", "0", "0.2")
        self.assertEqual(result.returncode, 13)
        self.assertEqual((doc["status"], doc["a2"], doc["z_shift"]), (3, 0, 0))
        self.assertEqual(doc["message"], "Elongation c must be positive")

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

    def test_dash_is_standard_output_for_every_command(self):
        # `-o -` wrote a file named "-" (radius-grid, energy, ...).
        commands = [["radius-grid"], ["shape"], ["profile"], ["radius", "--theta", "0.5"], ["neck"],
                    ["coefficients"], ["observables"], ["energy"], ["optimum"]]
        with tempfile.TemporaryDirectory() as tmp:
            for command in commands:
                for fmt in ("table", "csv", "json"):
                    with self.subTest(command=command[0], format=fmt):
                        args = [*command, *DEFAULT_SHAPE, "--format", fmt]
                        dashed = subprocess.run([VORN, *args, "-o", "-"], capture_output=True, text=True,
                                                timeout=60, cwd=tmp)
                        self.assertEqual(dashed.returncode, 0, dashed.stderr)
                        self.assertEqual(dashed.stdout, vorn(*args).stdout)
                        self.assertEqual(os.listdir(tmp), [])
            # A failed shape's JSON document goes there too.
            failed = vorn("radius-grid", *NOT_STAR_CONVEX, "--format", "json", "-o", "-")
            self.assertEqual(failed.returncode, 12)
            self.assertEqual(json.loads(failed.stdout)["status"], 2)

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


class RadiusRecord(unittest.TestCase):
    """Entries past the 50th do not enter the radii: radius-grid and radius
    say so in one line on stderr and still answer."""

    def test_warning_for_radius_commands_only(self):
        fifty = ["2"] + ["0.001"] * 49
        for args, warned in ((["radius-grid", *fifty, "-n", "5"], False),
                             (["radius-grid", *fifty, "0.001", "-n", "5"], True),
                             (["radius", *fifty, "0.001", "0.002", "--theta", "1"], True),
                             (["shape", *fifty, "0.001"], False),
                             (["neck", *fifty, "0.001"], False)):
            with self.subTest(n=len(args), command=args[0]):
                result = vorn(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                if warned:
                    self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                    self.assertRegex(result.stderr, r"^vorn: warning: entries a52 \.\. a5[23] do not enter the radii")
                else:
                    self.assertEqual(result.stderr, "")

    def test_entries_past_the_record_leave_the_radii_unchanged(self):
        # The warning is true: an a52 changes the shift and the profile, not R(theta) at a given shift.
        base = ["2", "0.1"] + ["0"] * 48
        r1 = vorn_json("radius", *base, "--theta", "0.3,2", "--z-shift", "0.1")[1]["r"]
        r2 = vorn_json("radius", *base, "0.05", "--theta", "0.3,2", "--z-shift", "0.1")[1]["r"]
        self.assertEqual(r1, r2)


class Robustness(unittest.TestCase):
    """Hostile numbers end in a defined exit code, never a signal: a usage
    error (nothing on stdout) or a JSON document."""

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
        ["observables", "nan", "--mass-number", "1e308"],
        ["observables", "1e300", "1e300"],
        ["radius-grid", "2"] + ["0.001"] * 150,
        ["radius-grid", "1e6", "-1e6", "1e6"],
        ["neck", "1e6", "0", "1e6"],
        ["profile", "1e6", "1e6", "--n-z", "5"],
        ["radius", "1e6", "1e6", "--theta", "1e6", "--z-shift", "-1e6"],
        ["observables", "1e-9", "1e6"],
        ["coefficients", "1e6", *["1e6"] * 99],
    ]

    def test_no_crash(self):
        for args in self.CASES:
            with self.subTest(args=args):
                result = vorn(args[0], "--format", "json", *args[1:])
                self.assertIn(result.returncode, (0, 2, 11, 12, 13, 14), result.stderr)
                if result.returncode == 2:
                    self.assertEqual(result.stdout, "")
                else:
                    json.loads(result.stdout, parse_constant=reject_constant)


# Every output of `vorn observables`, in its order: the fields of
# vorn_observables_t, Q_l as q1 .. q6.
OBSERVABLES = ["volume", "z_center_of_mass", "q1", "q2", "q3", "q4", "q5", "q6", "neck_found", "z_neck",
               "r_neck", "volume_left", "volume_right", "fraction_left", "fraction_right", "mass_left",
               "mass_right", "z_left", "z_right", "r12"]
SPHERE_VOLUME = 4 * math.pi / 3


class Observables(unittest.TestCase):
    """`vorn observables`: every field by name, its values and the scan's."""

    # (name, arguments, expected values, tolerance): values the geometry fixes.
    CASES = [
        ("unit sphere", ["1.0"],
         {"volume": SPHERE_VOLUME, "z_center_of_mass": 0, "q1": 0, "q2": 0, "q3": 0, "q4": 0, "q5": 0, "q6": 0,
          "neck_found": False, "mass_left": 0, "mass_right": 0}, 1e-12),
        ("symmetric necked shape", ["2.0", "0.0", "0.6"],
         {"volume": SPHERE_VOLUME, "z_center_of_mass": 0, "q1": 0, "q3": 0, "q5": 0, "neck_found": True,
          "z_neck": 0, "volume_left": SPHERE_VOLUME / 2, "volume_right": SPHERE_VOLUME / 2,
          "fraction_left": 0.5, "fraction_right": 0.5, "mass_left": 118, "mass_right": 118}, 1e-9),
        ("symmetric necked shape, A = 100", ["2.0", "0.0", "0.6", "--mass-number", "100"],
         {"fraction_left": 0.5, "fraction_right": 0.5, "mass_left": 50, "mass_right": 50}, 1e-9),
        ("default shape", [],
         {"volume": SPHERE_VOLUME, "neck_found": True}, 1e-9),
    ]

    # Shapes compared with `vorn scan --outputs observables`, with their
    # --mass-number (None: the default of both).
    SCAN_CASES = [
        (DEFAULT_SHAPE, None),
        (["2.0", "0.0", "0.6"], None),
        (["2.0", "0.0", "0.6"], "100"),
        (["1.8", "0.08", "0.22", "0.01"], "240"),
        (["1.0"], None),
    ]

    def test_values(self):
        for name, args, expected, tolerance in self.CASES:
            with self.subTest(name, args=args):
                result, doc = vorn_json("observables", *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(doc["status"], 0)
                self.assertEqual(doc["message"], "")
                for key, value in expected.items():
                    if isinstance(value, bool):
                        self.assertIs(doc[key], value, key)
                    else:
                        self.assertAlmostEqual(doc[key], value, delta=tolerance, msg=key)

    def test_every_field_by_name(self):
        result, doc = vorn_json("observables")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(list(doc), ["command", "inputs", "status", "message", *OBSERVABLES])
        self.assertEqual(doc["command"], "observables")
        self.assertEqual(doc["inputs"], {"params": [2.2, 0.1, 0.35], "mass_number": 236})
        csv_result = vorn("observables", "--format", "csv")
        rows = list(csv.DictReader(io.StringIO(csv_result.stdout)))
        self.assertEqual(len(rows), 1)
        self.assertEqual(list(rows[0]), OBSERVABLES)
        table = vorn("observables").stdout.splitlines()
        self.assertEqual(table[0], "vorn observables   c = 2.2   a3 = 0.1   a4 = 0.35")
        self.assertEqual([line.split()[0] for line in table[1:]], ["mass_number", *OBSERVABLES])

    def test_split_relations(self):
        _, doc = vorn_json("observables", "--mass-number", "240")
        self.assertEqual(doc["inputs"]["mass_number"], 240)
        self.assertAlmostEqual(doc["fraction_left"] + doc["fraction_right"], 1.0, delta=1e-12)
        self.assertAlmostEqual(doc["mass_left"], 240 * doc["fraction_left"], delta=1e-9)
        self.assertAlmostEqual(doc["volume_left"] + doc["volume_right"], doc["volume"], delta=1e-9)
        self.assertAlmostEqual(doc["r12"], doc["z_right"] - doc["z_left"], delta=1e-12)
        self.assertLess(doc["z_left"], doc["z_neck"])
        self.assertLess(doc["z_neck"], doc["z_right"])

    def test_neck_matches_the_neck_subcommand(self):
        for params in (DEFAULT_SHAPE, ["2.0", "0.0", "0.6"], ["1.0"]):
            with self.subTest(params=params):
                _, doc = vorn_json("observables", *params)
                _, neck = vorn_json("neck", *params)
                for key in ("neck_found", "z_neck", "r_neck"):
                    self.assertEqual(doc[key], neck[key], key)

    def test_csv_and_json_equal_the_scan(self):
        for params, mass_number in self.SCAN_CASES:
            with self.subTest(params=params, mass_number=mass_number):
                mass = [] if mass_number is None else ["--mass-number", mass_number]
                axes = ["--grid", f"c={params[0]}"]
                for i, value in enumerate(params[1:]):
                    axes += ["--set", f"a{i + 3}={value}"]
                scanned = vorn("scan", *axes, "--outputs", "observables", *mass)
                self.assertEqual(scanned.returncode, 0, scanned.stderr)
                # The scan's first line is its definition, a comment.
                (row,) = list(csv.DictReader(line for line in io.StringIO(scanned.stdout) if not line.startswith("#")))
                self.assertEqual(row["observables_status"], "0")
                names = [name for name in OBSERVABLES if name in row]
                self.assertEqual(len(names), len(OBSERVABLES) - 3)  # the neck is the scan's neck output

                result, doc = vorn_json("observables", *params, *mass)
                self.assertEqual(result.returncode, 0, result.stderr)
                csv_result = vorn("observables", *params, *mass, "--format", "csv")
                self.assertEqual(csv_result.returncode, 0, csv_result.stderr)
                (csv_row,) = list(csv.DictReader(io.StringIO(csv_result.stdout)))
                for name in names:
                    # The scan writes NaN where a value has no meaning (no
                    # neck to split at); the subcommand the library's 0.
                    expected = float(row[name])
                    expected = 0.0 if math.isnan(expected) else expected
                    self.assertEqual(doc[name], expected, name)
                    self.assertEqual(float(csv_row[name]), expected, name)
                self.assertEqual(csv_row["neck_found"], "1" if doc["neck_found"] else "0")

    def test_json_document_on_failure(self):
        result, doc = vorn_json("observables", "0", "0.1")
        self.assertEqual(result.returncode, 13)
        self.assertEqual(doc["status"], 3)
        self.assertIn("Elongation c must be positive", doc["message"])
        self.assertIn(doc["message"], result.stderr)
        self.assertTrue(result.stderr.startswith("vorn: "), result.stderr)
        self.assertIn("(library status 3)", result.stderr)
        self.assertEqual(list(doc)[4:], OBSERVABLES)
        for name in OBSERVABLES:
            self.assertEqual(doc[name], False if name == "neck_found" else 0, name)
        for fmt in ("table", "csv"):
            with self.subTest(fmt):
                failed = vorn("observables", "0", "0.1", "--format", fmt)
                self.assertEqual(failed.returncode, 13)
                self.assertEqual(failed.stdout, "")

    def test_output_file_matches_stdout(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "observables.csv")
            to_file = vorn("observables", "2.0", "0.0", "0.6", "--format", "csv", "--output", path)
            self.assertEqual(to_file.returncode, 0, to_file.stderr)
            self.assertEqual(to_file.stdout, "")
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), vorn("observables", "2.0", "0.0", "0.6", "--format", "csv").stdout)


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

    def plot(self, *args, name="shape.svg"):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        path = os.path.join(tmp.name, name)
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

    def test_png_is_a_real_png_or_refused(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        path = os.path.join(tmp.name, "shape.png")
        result = vorn("--plot", path)
        if os.environ.get("VORN_WITH_PNG") == "0":
            self.assertEqual(result.returncode, 2)
            self.assertIn("librsvg", result.stderr)
            self.assertFalse(os.path.exists(path))
            return
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
        root = ET.parse(self.plot()[1]).getroot()
        # Rendered at twice the SVG page size.
        self.assertEqual((width, height), (round(2 * float(root.get("width"))), round(2 * float(root.get("height")))))

    def test_unknown_extension_refused_before_work(self):
        for name in ("shape.jpg", "shape", "shape.svg.gz"):
            with self.subTest(name=name):
                result, path = self.plot(name=name)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("must end in .svg, .png or .pdf", result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(path))

    def test_plot_to_standard_output_and_pdf(self):
        result, path = self.plot("-o", os.devnull)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path, encoding="utf-8") as f:
            drawn = f.read()
        dashed = vorn("-o", os.devnull, "--plot", "-")
        self.assertEqual(dashed.returncode, 0, dashed.stderr)
        self.assertEqual(dashed.stdout, drawn)
        # With the result on standard output too the two would interleave.
        for args in ([], ["-o", "-"]):
            refused = vorn(*args, "--plot", "-")
            self.assertEqual(refused.returncode, 2, refused.stderr)
            self.assertIn("both go to standard output", refused.stderr)
            self.assertEqual(refused.stdout, "")
        result, path = self.plot(name="shape.pdf")
        if os.environ.get("VORN_WITH_PNG") != "1":
            self.assertEqual(result.returncode, 2, result.stderr)
            return
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(path, "rb") as f:
            pdf = f.read()
        self.assertTrue(pdf.startswith(b"%PDF-") and pdf.rstrip().endswith(b"%%EOF"), pdf[:16])

    def test_failed_shape_writes_no_plot(self):
        result, path = self.plot("radius-grid", *NOT_STAR_CONVEX)
        self.assertEqual(result.returncode, 12)
        self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    VORN = sys.argv.pop(1)
    unittest.main()
