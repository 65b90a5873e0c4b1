"""`vorn pes FILE` and `vorn barrier`: the surface analysis from the command line.

Run by CTest as `python3 test_vorn_pes.py VORN_BINARY GROUP`, with
VORN_WITH_HDF5 set to 1 when vorn writes HDF5.

The scan-file checks use the 236U liquid-drop surface in (c, a4) at a3 = 0,
whose saddle (c = 1.544, a4 = 0.130, 3.77 MeV) is known; the plain-grid
checks the Mueller-Brown potential (Theor. Chim. Acta 53, 75 (1979)).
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

VORN = None
WITH_HDF5 = os.environ.get("VORN_WITH_HDF5") == "1"

U236_GRID = ["--grid", "c=0.8:2.0:61", "--grid", "a4=-0.2:0.4:31", "--set", "a3=0",
             "--outputs", "energy,units", "--protons", "92", "--neutrons", "144"]


def vorn(*args):
    return subprocess.run([VORN, *args], capture_output=True, text=True, timeout=120)


def muller_brown(x, y):
    terms = ((-200, -1, 0, -10, 1, 0), (-100, -1, 0, -10, 0, 0.5),
             (-170, -6.5, 11, -6.5, -0.5, 1.5), (15, 0.7, 0.6, 0.7, -1, 1))
    return sum(A * math.exp(a * (x - x0) ** 2 + b * (x - x0) * (y - y0) + c * (y - y0) ** 2)
               for A, a, b, c, x0, y0 in terms)


def muller_brown_csv(path, inertia=False):
    with open(path, "w") as f:
        f.write("x,y,V" + (",m_x_x,m_x_y,m_y_y" if inertia else "") + "\n")
        for i in range(136):
            x = -1.5 + 2.7 * i / 135
            for j in range(121):
                y = -0.4 + 2.4 * j / 120
                f.write(f"{x!r},{y!r},{muller_brown(x, y)!r}" + (",1,0,1" if inertia else "") + "\n")


def double_hump(x, y):
    """Inner ridge 5 at x = 1.2, second minimum at x = 2, outer ridge 3.5 at
    x = 2.8 whose pass is at y = 0, and beyond it an exit valley at y = 1: a
    path free below the inner ridge's ceiling would cross the outer ridge off
    its pass, towards that valley."""
    return (5.0 * math.exp(-((x - 1.2) / 0.25) ** 2) + 3.5 * math.exp(-((x - 2.8) / 0.25) ** 2)
            - 1.5 * math.exp(-((x - 0.5) / 0.4) ** 2)
            - 4.0 / (1 + math.exp(-(x - 3.3) / 0.1)) * math.exp(-((y - 1.0) / 0.5) ** 2) + y * y)


class PesTestCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def pes_json(self, *args):
        result = vorn("pes", *args, "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)


class PesScanFiles(PesTestCase):
    def scan(self, name, *extra):
        out = self.path(name)
        result = vorn("scan", *U236_GRID, *extra, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        return out

    def check_u236(self, r):
        self.assertEqual(r["axes"], ["c", "a4"])
        self.assertEqual(len(r["barriers"]), 1)
        b = r["barriers"][0]
        self.assertEqual(b["name"], "barrier")
        self.assertAlmostEqual(b["coords"]["c"], 1.544, delta=2e-3)
        self.assertAlmostEqual(b["coords"]["a4"], 0.130, delta=2e-3)
        self.assertAlmostEqual(b["height"], 3.77, delta=0.01)
        self.assertIn("q20", b)
        self.assertIn("q30", b)
        ground = r["minima"][0]
        self.assertAlmostEqual(ground["coords"]["c"], 1.0, delta=5e-3)
        path = r["paths"][0]
        self.assertEqual(path["name"], "least_energy")
        self.assertEqual(path["points"][0]["coords"], ground["grid"]["coords"])
        self.assertAlmostEqual(path["points"][-1]["coords"]["c"], 2.0)  # the far edge: the file has no neck

    def energy(self, c, a4):
        result = vorn("energy", repr(c), "0", repr(a4), "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)["e_deformation"]

    def test_newton_on_the_librarys_energy(self):
        r = self.pes_json(self.scan("u236.csv"))
        saddle = r["saddles"][0]
        self.assertEqual(saddle["refinement"], "newton")
        self.assertEqual(r["minima"][0]["refinement"], "newton")
        c, a4 = saddle["coords"]["c"], saddle["coords"]["a4"]
        self.assertAlmostEqual(saddle["energy"], self.energy(c, a4), delta=1e-9)
        # The gradient of vorn energy vanishes there (central differences).
        h = 1e-4
        self.assertLess(abs(self.energy(c + h, a4) - self.energy(c - h, a4)) / (2 * h), 1e-4)
        self.assertLess(abs(self.energy(c, a4 + h) - self.energy(c, a4 - h)) / (2 * h), 1e-4)
        self.assertAlmostEqual(r["minima"][0]["coords"]["c"], 1.0, delta=1e-6)
        self.assertAlmostEqual(r["barriers"][0]["height"], saddle["energy"] - r["minima"][0]["energy"], delta=1e-12)
        # A plain grid (no nucleus in its definition) keeps the quadratic fit.
        src = self.path("plain.csv")
        with open(src, "w") as f:
            f.write("x,V\n" + "".join("%r,%r\n" % (x / 10, (x / 10 - 1) ** 2) for x in range(-10, 31)))
        plain = self.pes_json(src, "--axes", "x", "--energy", "V")
        self.assertEqual(plain["minima"][0]["refinement"], "quadratic_fit")

    def test_a6_free_lowers_the_saddle(self):
        # The (c, a4) saddle is the lowest pass of that cut only: with a6 an
        # axis the pass moves to a6 < 0 and lies below it (a6 = -0.01 gives
        # 3.70 MeV on a fine grid, docs/physics.md).
        out = self.path("u236_a6.csv")
        result = vorn("scan", "--grid", "c=0.9:2.0:23", "--grid", "a4=-0.1:0.4:11",
                      "--grid", "a6=-0.08:0.06:8", "--set", "a3=0", "--outputs", "energy,units",
                      "--protons", "92", "--neutrons", "144", "--threads", "2", "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        free = self.pes_json(out)
        cut = self.pes_json(self.scan("u236.csv"))
        saddle = free["saddles"][0]
        self.assertEqual(free["axes"], ["c", "a4", "a6"])
        self.assertEqual(saddle["refinement"], "newton")
        self.assertEqual([v < 0 for v in saddle["hessian_eigenvalues"]], [True, False, False])
        self.assertAlmostEqual(saddle["coords"]["a6"], -0.0126, delta=1e-3)
        self.assertAlmostEqual(saddle["energy"], 3.693, delta=2e-3)
        self.assertLess(saddle["energy"], cut["saddles"][0]["energy"] - 0.05)
        self.assertAlmostEqual(free["barriers"][0]["height"], saddle["energy"], delta=1e-9)
        # Stationary on the library's own energy along a6 as well.
        c, a4, a6 = (saddle["coords"][k] for k in ("c", "a4", "a6"))
        h = 1e-4

        def energy(d6):
            e = vorn("energy", repr(c), "0", repr(a4), "0", repr(a6 + d6), "--format", "json")
            self.assertEqual(e.returncode, 0, e.stderr)
            return json.loads(e.stdout)["e_deformation"]

        self.assertAlmostEqual(energy(0.0), saddle["energy"], delta=1e-9)
        self.assertLess(abs(energy(h) - energy(-h)) / (2 * h), 1e-4)

    def test_every_format_gives_the_saddle(self):
        files = [self.scan("u236.csv"), self.scan("u236.jsonl", "--format", "jsonl")]
        if WITH_HDF5:
            files.append(self.scan("u236.h5", "--format", "hdf5"))
        results = [self.pes_json(f) for f in files]
        for r in results:
            self.check_u236(r)
        # One surface, one answer, whatever the file's format.
        for r in results[1:]:
            self.assertEqual(r["barriers"], results[0]["barriers"])

    @unittest.skipUnless(WITH_HDF5, "vorn built without HDF5")
    def test_hdf5_read_in_slabs_gives_the_csv_answer(self):
        # 300 x 250 points: the HDF5 reader takes the datasets in several slabs.
        grid = ["--grid", "c=1:2:300", "--grid", "a4=-0.1:0.3:250", "--set", "a3=0", "--outputs", "shape"]
        text = self.path("big.csv")
        hdf5 = self.path("big.h5")
        self.assertEqual(vorn("scan", *grid, "-o", text).returncode, 0)
        self.assertEqual(vorn("scan", *grid, "-f", "hdf5", "-o", hdf5).returncode, 0)
        self.assertEqual(self.pes_json(hdf5, "--energy", "r_theta_0"), self.pes_json(text, "--energy", "r_theta_0"))

    def test_table_and_paths_csv(self):
        src = self.scan("u236.csv")
        table = vorn("pes", src)
        self.assertEqual(table.returncode, 0, table.stderr)
        self.assertIn("barrier  3.77", table.stdout)
        self.assertIn("minima: 1", table.stdout)
        paths = self.path("paths.csv")
        result = vorn("pes", src, "-o", paths)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(paths) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(list(rows[0].keys()), ["path", "step", "c", "a4", "energy", "q20", "q30"])
        stdout = vorn("pes", src, "-o", "-")
        self.assertEqual(stdout.returncode, 0, stdout.stderr)
        self.assertEqual(list(csv.DictReader(io.StringIO(stdout.stdout))), rows)
        energies = [float(r["energy"]) for r in rows]
        self.assertAlmostEqual(max(energies), 3.777, delta=0.01)  # the grid point next to the saddle

    def test_neck_exit_ends_the_path_at_scission(self):
        src = self.path("necked.csv")
        result = vorn("scan", "--grid", "c=0.8:2.6:46", "--grid", "a4=-0.2:0.6:21", "--set", "a3=0",
                      "--outputs", "energy,neck", "-o", src)
        self.assertEqual(result.returncode, 0, result.stderr)
        r = self.pes_json(src, "--exit-neck", "0.3")
        self.assertTrue(r["exit_reached"])
        with open(src) as f:
            rows = [row for row in csv.DictReader(line for line in f if not line.startswith("#"))]
        neck = {(float(row["c"]), float(row["a4"])): row["r_neck"] for row in rows}
        last = r["paths"][0]["points"][-1]["coords"]
        key = min(neck, key=lambda k: abs(k[0] - last["c"]) + abs(k[1] - last["a4"]))
        end_neck = float(neck[key]) if neck[key] not in ("", "nan") else math.nan
        # The path ends at a thin neck, or where the next shape along c fails.
        self.assertTrue(end_neck <= 0.3 or last["c"] < 2.6, (last, end_neck))


class PesPlainGrid(PesTestCase):
    def test_muller_brown_stationary_points(self):
        src = self.path("mb.csv")
        muller_brown_csv(src)
        r = self.pes_json(src, "--axes", "x,y", "--energy", "V", "--exit", "far-edge")
        self.assertEqual(len(r["minima"]), 3)
        self.assertEqual(len(r["saddles"]), 2)
        expected_minima = [(-0.558, 1.442, -146.70), (0.623, 0.028, -108.17), (-0.050, 0.467, -80.77)]
        for m, (x, y, v) in zip(r["minima"], expected_minima):
            self.assertAlmostEqual(m["coords"]["x"], x, delta=3e-3)
            self.assertAlmostEqual(m["coords"]["y"], y, delta=3e-3)
            self.assertAlmostEqual(m["energy"], v, delta=0.05)
            self.assertNotIn("q20", m)
        expected_saddles = [(0.212, 0.293, -72.25), (-0.822, 0.624, -40.66)]
        for s, (x, y, v) in zip(r["saddles"], expected_saddles):
            self.assertAlmostEqual(s["coords"]["x"], x, delta=3e-3)
            self.assertAlmostEqual(s["coords"]["y"], y, delta=3e-3)
            self.assertAlmostEqual(s["energy"], v, delta=0.05)
            self.assertLess(s["hessian_eigenvalues"][0], 0)

    def test_both_humps_when_the_inner_one_is_higher(self):
        # The least-energy path is rebuilt as minimax legs between the valleys
        # it visits, so the lower outer barrier is read at its own pass.
        src = self.path("humps.csv")
        with open(src, "w") as f:
            f.write("x,y,V\n")
            for i in range(81):
                for j in range(61):
                    x, y = -0.2 + 4.2 * i / 80, -1.5 + 3.0 * j / 60
                    f.write(f"{x!r},{y!r},{double_hump(x, y)!r}\n")
        r = self.pes_json(src, "--axes", "x,y", "--energy", "V", "--exit", "far-edge")
        names = [b["name"] for b in r["barriers"]]
        self.assertEqual(names, ["inner", "second_minimum", "outer"])
        ground = r["minima"][0]["energy"]
        inner, second, outer = r["barriers"]
        self.assertAlmostEqual(inner["coords"]["x"], 1.2, delta=0.01)
        self.assertAlmostEqual(outer["coords"]["x"], 2.8, delta=0.01)
        self.assertAlmostEqual(outer["coords"]["y"], 0.0, delta=0.01)
        self.assertAlmostEqual(outer["height"], outer["energy"] - ground, delta=1e-9)
        self.assertLess(outer["height"], inner["height"])

    def test_least_action_path_from_inertia_columns(self):
        src = self.path("mb.csv")
        muller_brown_csv(src, inertia=True)
        r = self.pes_json(src, "--axes", "x,y", "--energy", "V", "--exit", "far-edge", "--action")
        names = [p["name"] for p in r["paths"]]
        self.assertEqual(names, ["least_energy", "least_action"])
        self.assertGreater(r["paths"][1]["action"], 0)


def read_u236_grid(path):
    """(axis values, {grid index: row}) of a vorn scan CSV grid over (c, a3, a4),
    the energy and inertia NaN where the shape or a computation failed."""
    with open(path) as f:
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    names = ("c", "a3", "a4")
    axes = [sorted({float(r[n]) for r in rows}) for n in names]
    table = {}
    for r in rows:
        ok = r["status"] == "0" and r["energy_status"] == "0" and r["inertia_status"] == "0"
        values = {k: float(v) if ok else math.nan for k, v in r.items()
                  if k == "e_deformation" or k.startswith("m_")}
        table[tuple(axes[a].index(float(r[n])) for a, n in enumerate(names))] = values
    return axes, table


def multilinear(axes, table, name, point):
    """The value of column `name` at `point`, multilinear in the grid cell
    holding it (corners of weight 0 left out, so a wall beside an edge of the
    cell does not spread into it)."""
    lower, weight = [], []
    for values, x in zip(axes, point):
        i = min(max(sum(v <= x for v in values), 1), len(values) - 1) - 1
        lower.append(i)
        weight.append(min(max((x - values[i]) / (values[i + 1] - values[i]), 0.0), 1.0))
    total = 0.0
    for corner in range(1 << len(axes)):
        w, node = 1.0, []
        for a in range(len(axes)):
            up = (corner >> a) & 1
            w *= weight[a] if up else 1.0 - weight[a]
            node.append(lower[a] + up)
        if w != 0.0:
            total += w * table[tuple(node)][name]
    return total


def inertia_matrix(get):
    """The symmetric 3 x 3 tensor of the axes (c, a3, a4) from get(column)."""
    q = ("c", "a3", "a4")
    return [[get("m_%s_%s" % (q[min(i, j)], q[max(i, j)])) for j in range(3)] for i in range(3)]


def step_action(v_above, m, d):
    """sqrt(2 (V - E0)) sqrt(d^T M d), with V - E0 < 0 counted as 0."""
    b2 = sum(d[i] * m[i][j] * d[j] for i in range(3) for j in range(3))
    return math.sqrt(2.0 * max(v_above, 0.0)) * math.sqrt(max(b2, 0.0))


class PesAction(PesTestCase):
    """The least-action path of the 236U liquid drop over (c, a3, a4) with the
    Werner-Wheeler inertia, against the least-energy path's action computed
    here under the same metric."""

    def test_least_action_beats_least_energy(self):
        out = self.path("u236_m.csv")
        result = vorn("scan", "--grid", "c=0.8:2.4:17", "--grid", "a3=-0.2:0.2:5",
                      "--grid", "a4=-0.2:0.52:13", "--outputs", "status,energy,units,inertia",
                      "--protons", "92", "--neutrons", "144", "--threads", "2", "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        r = self.pes_json(out, "--action")
        axes, table = read_u236_grid(out)
        e0 = r["minima"][0]["energy"]
        energy_path, action_path = r["paths"]
        self.assertEqual((energy_path["name"], action_path["name"]), ("least_energy", "least_action"))
        points = [[p["coords"][n] for n in ("c", "a3", "a4")] for p in action_path["points"]]
        nodes = [tuple(axes[a].index(p["coords"][n]) for a, n in enumerate(("c", "a3", "a4")))
                 for p in energy_path["points"]]

        # The band's metric: V and M interpolated at each segment's middle.
        def band_action(path):
            total = 0.0
            for p, q in zip(path, path[1:]):
                mid = [(x + y) / 2 for x, y in zip(p, q)]
                m = inertia_matrix(lambda name: multilinear(axes, table, name, mid))
                v = multilinear(axes, table, "e_deformation", mid)
                total += step_action(v - e0, m, [y - x for x, y in zip(p, q)])
            return total

        # The grid's metric: V and M the means of a step's two nodes.
        def grid_action(path):
            total = 0.0
            for p, q in zip(path, path[1:]):
                m = inertia_matrix(lambda name: (table[p][name] + table[q][name]) / 2)
                v = (table[p]["e_deformation"] + table[q]["e_deformation"]) / 2
                d = [axes[a][q[a]] - axes[a][p[a]] for a in range(3)]
                total += step_action(v - e0, m, d)
            return total

        # The metric is the tool's, E0 the reported (Newton) ground state's:
        # the band's action recomputed here.
        self.assertAlmostEqual(band_action(points), action_path["action"],
                               delta=1e-9 * action_path["action"])
        # Under either metric the least-energy path costs more action:
        # Dijkstra's path is the least of the grid graph, the band's the
        # least it found from there.
        energy_nodes = [[axes[a][n[a]] for a in range(3)] for n in nodes]
        self.assertLess(action_path["grid_action"], grid_action(nodes))
        self.assertLess(action_path["action"], band_action(energy_nodes))


class PesErrors(PesTestCase):
    def test_refusals_name_the_problem(self):
        src = self.path("mb.csv")
        muller_brown_csv(src)
        cases = [
            (["--axes", "x,y"], "no energy column"),
            (["--axes", "x,q", "--energy", "V"], "no numeric column 'q'"),
            (["--axes", "x,y", "--energy", "V", "--format", "xml"], "--format xml"),
            (["--axes", "x,y", "--energy", "V", "--exit", "somewhere"], "--exit somewhere"),
            (["--axes", "x,y", "--energy", "V", "--action"], "m_x_x"),
            (["--axes", "x,y", "--energy", "V", "-o", src], "is the scan file itself"),
            (["--energy", "V"], "no shape parameter varies"),
            (["--axes", "x,y", "--energy", "V", "-o", "-", "--format", "json"], "both write standard output"),
        ]
        for args, message in cases:
            result = vorn("pes", src, *args)
            self.assertEqual(result.returncode, 2, (args, result.stderr))
            self.assertIn(message, result.stderr, args)
            self.assertEqual(len(result.stderr.strip().splitlines()), 1, args)
        missing = vorn("pes", self.path("absent.csv"))
        self.assertEqual(missing.returncode, 1, missing.stderr)

    def test_damaged_grids_and_outputs(self):
        # A point without finite coordinates vanished from the analysis
        # unsaid; an output in a missing directory was named as its
        # temporary file (x.csv.merge-partial).
        grids = [
            ("c,e_deformation\nnan,0\n1,1\n2,2\n", "line 2: c = nan is no grid point"),
            ("c,e_deformation\n1,0\ninf,1\n2,2\n", "line 3: c = inf is no grid point"),
            ("c,a4,e_deformation\n1,0,0\n1,,1\n2,0,0\n2,1,1\n", "line 3: c = 1, a4 = nan is no grid point"),
        ]
        for content, message in grids:
            with self.subTest(content=content):
                src = self.path("grid.csv")
                with open(src, "w") as f:
                    f.write(content)
                result = vorn("pes", src)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(len(result.stderr.strip().splitlines()), 1)
        src = self.path("line.csv")
        with open(src, "w") as f:
            f.write("c,e_deformation\n1,0\n1.1,1\n1.2,0.5\n")
        os.symlink(self.path("absent/x.csv"), self.path("dangling.csv"))
        for output in (self.path("absent/x.csv"), self.path("dangling.csv")):
            with self.subTest(output=output):
                result = vorn("pes", src, "-o", output)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.strip(),
                                 "vorn: cannot create %s: No such file or directory" % self.path("absent/x.csv"))


class PesPlot(PesTestCase):
    def test_marks_over_the_map(self):
        src = self.path("u236.csv")
        self.assertEqual(vorn("scan", *U236_GRID, "-o", src).returncode, 0)
        marks = self.path("pes.json")
        with open(marks, "w") as f:
            f.write(vorn("pes", src, "--format", "json").stdout)
        for axes in ([], ["--x", "q20", "--y", "q30"]):
            picture = self.path("map.svg")
            result = vorn("plot", src, *axes, "--marks", marks, "-o", picture)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(picture) as f:
                svg = f.read()
            group = svg[svg.index('<g id="marks"'):]
            group = group[:group.index("</g>")]
            self.assertEqual(group.count("<circle"), 1)  # the ground state
            self.assertIn("saddle 0", group)
            self.assertIn("<path", group)  # the least-energy path
        result = vorn("plot", src, "--x", "q40", "--marks", marks, "-o", self.path("bad.svg"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("no q40", result.stderr)
        # Not the analysis (a directory threw a stream's internal error, exit 1).
        for damaged in (src, self.tmp.name):
            result = vorn("plot", src, "--marks", damaged, "-o", self.path("bad.svg"))
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("not the JSON of vorn pes", result.stderr)

    def test_reduce_min_draws_the_least_value_over_the_other_parameters(self):
        src = self.path("three.csv")
        energy = {}
        with open(src, "w") as f:
            f.write("c,a3,a4,e_deformation\n")
            for i in range(6):
                for j in range(5):
                    for k in range(4):
                        c, a3, a4 = 1 + 0.1 * i, -0.2 + 0.1 * j, 0.05 * k
                        e = (c - 1.2) ** 2 + 3 * (a4 - 0.05 * (i % 3)) ** 2 + a3 ** 2
                        energy[(i, j, k)] = e
                        f.write("%r,%r,%r,%r\n" % (c, a3, a4, e))
        least = [min(energy[(i, j, k)] for k in range(4)) for i in range(6) for j in range(5)]
        picture = self.path("least.svg")
        result = vorn("plot", src, "--reduce", "min", "-o", picture)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(picture) as f:
            svg = f.read()
        self.assertIn("least E_def over c and a3", svg)
        self.assertIn("max %s" % format(max(least), ".6g"), svg)
        ambiguous = vorn("plot", src, "-o", picture)
        self.assertEqual(ambiguous.returncode, 2)
        bad = vorn("plot", src, "--reduce", "max", "-o", picture)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("--reduce max", bad.stderr)
        # Nothing to reduce to a map: one axis, or one point ("vary in none").
        for rows, message in (("1,0\n1.1,1\n1.2,0.5\n", "the points vary in c (3 values) only"),
                              ("1,0\n", "no shape parameter varies")):
            with open(src, "w") as f:
                f.write("c,e_deformation\n" + rows)
            flat = vorn("plot", src, "--reduce", "min", "-o", picture)
            self.assertEqual(flat.returncode, 2, flat.stderr)
            self.assertIn(message + ": a map needs a grid over two parameters", flat.stderr)


class Barrier(PesTestCase):
    def test_u236_barrier(self):
        result = vorn("barrier", "--protons", "92", "--neutrons", "144", "--threads", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        line = [l for l in result.stdout.splitlines() if l.startswith("barrier")][0]
        self.assertAlmostEqual(float(line.split()[1]), 3.77, delta=0.01)
        bad = vorn("barrier", "--protons", "-3")
        self.assertEqual(bad.returncode, 2, bad.stderr)

    def test_no_barrier_says_why(self):
        # Beyond fissility 1 (Z = 130) the sphere is no minimum: this was
        # reported as an energy rising to the grid's edge.  A light nucleus's
        # barrier lies beyond the grid; either report fails on a full disk.
        cases = [("130", "170", "no ground state within the grid"), ("20", "20", "the energy rises to c = 2.6")]
        for protons, neutrons, reason in cases:
            with self.subTest(protons=protons):
                args = ["barrier", "--protons", protons, "--neutrons", neutrons, "--threads", "2"]
                result = vorn(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(reason, result.stdout)
                if os.path.exists("/dev/full"):
                    with open("/dev/full", "w") as full:
                        lost = subprocess.run([VORN, *args], stdout=full, stderr=subprocess.PIPE, text=True,
                                              timeout=120)
                    self.assertEqual(lost.returncode, 1, lost.stderr)
                    self.assertIn("cannot write to standard output", lost.stderr)


if __name__ == "__main__":
    VORN = sys.argv.pop(1)
    unittest.main()
