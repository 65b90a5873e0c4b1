"""`vorn plot FILE`: colour maps of existing scan files.

Run by CTest as `python3 test_vorn_plot.py VORN_BINARY GROUP`, with
VORN_WITH_HDF5 and VORN_WITH_PNG set to 1 when vorn writes those formats.

The contour checks use fields whose contours are known exactly: a value
linear in the quantity along x has straight vertical contours, also on a
curvilinear map (marching squares interpolates linearly along cell edges in
index space, and the mapped position along an edge is linear in the same
parameter), so every contour point must sit at x = level / slope.
"""

import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

VORN = None
WITH_HDF5 = os.environ.get("VORN_WITH_HDF5") == "1"
WITH_PNG = os.environ.get("VORN_WITH_PNG") == "1"
SVG = "{http://www.w3.org/2000/svg}"


def vorn(*args):
    return subprocess.run([VORN, *args], capture_output=True, text=True, timeout=120)


def grid_csv(path, value, mapped=None, nc=11, na=9, comment=True, skip=()):
    """A scan-like CSV over (c, a4) with a3 fixed: columns index, c, a3, a4,
    status, message, e_deformation = value(c, a4) and, with `mapped`, q20."""
    with open(path, "w") as f:
        if comment:
            f.write("# vorn scan definition line, as text outputs carry it\n")
        f.write("index,c,a3,a4,status,message,e_deformation" + (",q20" if mapped else "") + "\n")
        k = 0
        for i in range(nc):
            c = 1.0 + 1.5 * i / (nc - 1)
            for j in range(na):
                a4 = -0.1 + 0.6 * j / (na - 1)
                k += 1
                if (i, j) in skip:
                    continue
                row = [str(k - 1), repr(c), "0.05", repr(a4), "0", '"a, quoted"', repr(value(c, a4))]
                if mapped:
                    row.append(repr(mapped(c, a4)))
                f.write(",".join(row) + "\n")


class PlotTestCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def plot(self, source, *args, name="map.svg"):
        out = self.path(name)
        result = vorn("plot", source, "-o", out, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        return ET.parse(out).getroot() if name.endswith(".svg") else out

    @staticmethod
    def texts(root):
        return [t.text or "" for t in root.iter(SVG + "text")]

    @staticmethod
    def contour_points(root):
        """level -> list of (x, y) page points of its contour path."""
        out = {}
        for p in root.iter(SVG + "path"):
            level = p.get("data-level")
            if level is not None:
                nums = [float(v) for v in re.findall(r"-?\d+\.\d+", p.get("d"))]
                out.setdefault(float(level), []).extend(zip(nums[0::2], nums[1::2]))
        return out


class FilePlot(PlotTestCase):
    def test_contours_of_a_linear_field_are_exact(self):
        # E = 4 c MeV: contours every 1 MeV are the vertical lines c = L / 4,
        # equally spaced on the page.
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c)
        root = self.plot(src)
        levels = self.contour_points(root)
        self.assertEqual(sorted(levels), [5.0, 6.0, 7.0, 8.0, 9.0, 10.0])
        xs = {}
        for level, points in levels.items():
            self.assertGreater(len(points), 8)
            column = {x for x, _ in points}
            self.assertLessEqual(max(column) - min(column), 0.011, level)
            xs[level] = points[0][0]
        gaps = [xs[k + 1] - xs[k] for k in range(5, 10)]
        self.assertLessEqual(max(gaps) - min(gaps), 0.03, gaps)
        texts = self.texts(root)
        self.assertIn("E_def [MeV]", texts)
        self.assertIn("contours every 1 MeV", texts)
        self.assertIn("c", texts)
        self.assertIn("a4", texts)

    def test_curvilinear_map_places_contours_by_the_mapped_axis(self):
        # q20 = c^2 (1 + a4) bends the grid; E = 2 q20 has contours q20 = L / 2,
        # vertical lines of the map over q20.
        src = self.path("curved.csv")
        grid_csv(src, lambda c, a4: 2.0 * c * c * (1 + a4), mapped=lambda c, a4: c * c * (1 + a4))
        root = self.plot(src, "--x", "q20", "--y", "a4", "--contour-step", "2")
        levels = self.contour_points(root)
        self.assertGreater(len(levels), 5)
        for level, points in levels.items():
            column = [x for x, _ in points]
            self.assertLessEqual(max(column) - min(column), 0.011, level)
        self.assertIn("Q20 [b]", self.texts(root))
        # Quadrilaterals, not rectangles, fill a mapped map.
        fills = [p for p in root.iter(SVG + "path") if p.get("data-level") is None and p.get("fill", "none") != "none"]
        self.assertGreater(len(fills), 100)

    def test_contour_step_and_none(self):
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c)
        self.assertEqual(sorted(self.contour_points(self.plot(src, "--contour-step", "2.5"))), [5.0, 7.5, 10.0])
        self.assertEqual(self.contour_points(self.plot(src, "--contour-step", "0")), {})

    def test_energy_colours_span_30_mev_and_saturate(self):
        # E = 40 c runs from 40 to 100 MeV: colours and contours stop 30 MeV
        # above the lowest value unless --colour-range says otherwise.
        src = self.path("steep.csv")
        grid_csv(src, lambda c, a4: 40.0 * c)
        root = self.plot(src)
        # (The level of the lowest value itself runs along the border: not drawn.)
        self.assertEqual(sorted(self.contour_points(root)), [float(v) for v in range(41, 71)])
        self.assertIn("saturated above 70", self.texts(root))
        root = self.plot(src, "--colour-range", "50:60")
        self.assertEqual(sorted(self.contour_points(root)), [float(v) for v in range(50, 61)])
        self.assertTrue({"saturated above 60", "saturated below 50"} <= set(self.texts(root)))
        root = self.plot(src, "--colour-range", "40:100", "--contour-step", "10")
        self.assertLessEqual({50.0, 60.0, 70.0, 80.0, 90.0}, set(self.contour_points(root)))
        self.assertFalse(any(t.startswith("saturated") for t in self.texts(root)))

    def test_missing_points_have_no_value(self):
        src = self.path("gaps.csv")
        grid_csv(src, lambda c, a4: c + a4, skip={(0, 0), (3, 4)})
        texts = self.texts(self.plot(src))
        self.assertIn("no value  (2)", texts)

    def test_status_map_of_a_scan_counts_every_shape(self):
        out = self.path("scan.csv")
        result = vorn("scan", "--grid", "c=1.5:3.3:7", "--grid", "a4=-0.35:0.77:9", "--set", "a3=0.05", "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out) as f:
            lines = [l for l in f if not l.startswith("#")][1:]
        statuses = {}
        for line in lines:
            s = int(line.split(",")[4])
            statuses[s] = statuses.get(s, 0) + 1
        counts = {}
        for text in self.texts(self.plot(out)):
            m = re.fullmatch(r"(\d)  .*  \((\d+)\)", text)
            if m:
                counts[int(m.group(1))] = int(m.group(2))
        self.assertEqual(counts, statuses)

    def test_every_format_draws_the_same_map(self):
        grid = ["--grid", "c=1.2:2.4:7", "--grid", "a3=0:0.1:2", "--grid", "a4=0:0.4:5"]
        formats = ["csv", "jsonl"] + (["hdf5"] if WITH_HDF5 else [])
        pictures = []
        for fmt in formats:
            out = self.path("scan." + fmt)
            result = vorn("scan", *grid, "-f", fmt, "-o", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            root = self.plot(out, "--where", "a3=0.1", "--value", "r12", "--contour-step", "0.1",
                             name=fmt + ".svg")
            texts = self.texts(root)
            self.assertTrue(any("fixed: a3 = 0.1" in t for t in texts), texts)
            with open(self.path(fmt + ".svg")) as f:
                # Everything but the file name and the units the file carries.
                pictures.append(re.sub(r"scan\.\w+:|R12 \[R.\]", "", f.read()))
        for fmt, picture in zip(formats[1:], pictures[1:]):
            self.assertEqual(picture, pictures[0], fmt)

    def test_energy_scan_draws_e_def_with_its_nucleus(self):
        # A liquid-drop surface of plutonium-240 in every format: E_def by
        # default, the nucleus in the subtitle, the scan's own map alike.
        grid = ["--grid", "c=1.0:2.0:6", "--grid", "a4=0:0.3:4", "--outputs", "status,energy,units",
                "--protons", "94", "--neutrons", "146"]
        formats = ["csv", "jsonl"] + (["hdf5"] if WITH_HDF5 else [])
        for fmt in formats:
            with self.subTest(fmt):
                out = self.path("pes." + fmt)
                result = vorn("scan", *grid, "-f", fmt, "-o", out, "--plot", self.path("scan_" + fmt + ".svg"))
                self.assertEqual(result.returncode, 0, result.stderr)
                for root in (self.plot(out), ET.parse(self.path("scan_" + fmt + ".svg")).getroot()):
                    texts = self.texts(root)
                    self.assertIn("E_def [MeV]", texts)
                    self.assertTrue(any("Z = 94, N = 146, LSD, r0 = 1.21725 fm" in t for t in texts), texts)
                    self.assertIn("contours every 1 MeV", texts)
                self.assertIn("Q20 [b]", self.texts(self.plot(out, "--x", "q20", "--y", "q40")))

    def test_png(self):
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c)
        out = self.path("map.png")
        result = vorn("plot", src, "-o", out)
        if not WITH_PNG:
            self.assertEqual(result.returncode, 2)
            return
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


    def test_scan_plot_writes_png_and_refuses_other_names(self):
        grid = ["--grid", "c=1.2:2.4:5", "--grid", "a4=0:0.4:5", "-o", self.path("s.csv")]
        result = vorn("scan", *grid, "--plot", self.path("s.png"))
        if WITH_PNG:
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(self.path("s.png"), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        else:
            self.assertEqual(result.returncode, 2)
        result = vorn("scan", *grid, "--plot", self.path("s.jpg"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("must end in .svg or .png", result.stderr)


    def test_scan_plot_over_mapped_quantities(self):
        # The same picture as `vorn plot` of the scan's own file over q2 and q3.
        grid = ["--grid", "c=1.2:2.4:7", "--grid", "a4=0:0.4:6", "-o", self.path("s.csv")]
        args = ["--plot-quantity", "r12", "--plot-x", "q2", "--plot-y", "q3"]
        result = vorn("scan", *grid, "--plot", self.path("scan.svg"), *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        root = ET.parse(self.path("scan.svg")).getroot()
        texts = self.texts(root)
        self.assertIn("Q2 [R\u2080\u2075]", texts)
        self.assertIn("Q3 [R\u2080\u2076]", texts)
        # Quadrilaterals, no rectangles, fill a mapped map.
        cells = next(g for g in root.iter(SVG + "g") if g.get("id") == "map")
        self.assertEqual(list(cells.iter(SVG + "rect")), [])
        self.assertGreater(len(list(cells.iter(SVG + "path"))), 100)
        mine = self.plot(self.path("s.csv"), "--value", "r12", "--x", "q2", "--y", "q3", "--contour-step", "0")
        strip = lambda r: [p.get("d") for p in r.iter(SVG + "path")]
        self.assertEqual(strip(root), strip(mine))
        for bad, text in ((["--plot-x", "q2"], "give --plot"),
                          (["--plot", self.path("x.svg"), "--plot-x", "volume_left", "--outputs", "status,shape"],
                           "not among the --outputs")):
            result = vorn("scan", *grid, *bad)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(text, result.stderr)


class FilePlotErrors(PlotTestCase):
    def test_refusals(self):
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c)
        three = self.path("three.csv")
        result = vorn("scan", "--grid", "c=1.2:2.4:4", "--grid", "a3=0:0.1:2", "--grid", "a4=0:0.4:3", "-o", three)
        self.assertEqual(result.returncode, 0, result.stderr)
        cases = [
            ("three varying parameters", [three], "ambiguous: the points vary in c (4 values), a3 (2 values), a4 (3 values)"),
            ("a value --where does not meet", [three, "--where", "a3=0.3"], "no point has a3 = 0.3 (a3 takes 0, 0.1)"),
            ("one varying parameter left", [three, "--where", "a3=0", "--where", "a4=0"], "vary in c (4 values)"),
            ("unknown value column", [src, "--value", "beta2"], "no numeric column 'beta2'"),
            ("unknown axis", [src, "--x", "q99"], "no numeric column 'q99'"),
            ("malformed where", [src, "--where", "a3"], "give NAME=VALUE"),
            ("bad contour step", [src, "--contour-step", "-1"], "--contour-step"),
            ("colour range without colon", [src, "--colour-range", "5"], "give LO:HI"),
            ("empty colour range", [src, "--colour-range", "6:5"], "finite LO < HI"),
            ("a directory", [self.tmp.name], "is a directory"),
            ("not a scan", [self.path("empty.csv")], "holds no scan points"),
            ("scattered points", [self.path("scattered.csv")], "400 points do not form a grid over c and a4"),
        ]
        with open(self.path("empty.csv"), "w") as f:
            f.write("# nothing\n")
        with open(self.path("scattered.csv"), "w") as f:
            # Shapes as --input gives them: no two share a value of c or a4.
            f.write("c,a4,status\n" + "".join(f"{1 + 0.001 * k},{0.0003 * k * k % 0.5},0\n" for k in range(400)))
        for name, args, text in cases:
            with self.subTest(name):
                out = self.path("x.svg")
                result = vorn("plot", *args, "-o", out)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(text, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_missing_file_and_bad_picture_name(self):
        result = vorn("plot", self.path("absent.csv"), "-o", self.path("x.svg"))
        self.assertEqual(result.returncode, 1, result.stderr)
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c)
        result = vorn("plot", src, "-o", self.path("x.pdf"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("must end in .svg or .png", result.stderr)

    def test_picture_never_overwrites_the_scan(self):
        # The scan file named as the picture (here through a link) was
        # replaced by the SVG: hours of computing lost.
        src = self.path("scan.svg")
        grid_csv(src, lambda c, a4: 4.0 * c)
        with open(src, "rb") as f:
            kept = f.read()
        os.symlink("scan.svg", self.path("link.svg"))
        for picture in (src, self.path("link.svg")):
            result = vorn("plot", src, "-o", picture)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("is the scan file itself", result.stderr)
            with open(src, "rb") as f:
                self.assertEqual(f.read(), kept)
        with open(self.path("shapes.svg"), "w") as f:
            f.write("c,a4\n1.2,0\n1.3,0\n1.2,0.1\n1.3,0.1\n")
        result = vorn("scan", "--input", self.path("shapes.svg"), "--plot", self.path("shapes.svg"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("--plot and --input are the same file", result.stderr)


if __name__ == "__main__":
    VORN = sys.argv.pop(1)
    unittest.main()
