"""`vorn plot FILE`: colour maps of existing scan files.

Run by CTest as `python3 test_vorn_plot.py VORN_BINARY GROUP`, with
VORN_WITH_HDF5 and VORN_WITH_PNG set to 1 when vorn writes those formats.

The contour checks use fields whose contours are known exactly: a value
linear in the quantity along x has straight vertical contours, also on a
curvilinear map (marching squares interpolates linearly along cell edges in
index space, and the mapped position along an edge is linear in the same
parameter), so every contour point must sit at x = level / slope.
"""

import itertools
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import test_vorn_scan as scan_base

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
                self.assertIn("(Z/A)\u00b7Q20 [b]", self.texts(self.plot(out, "--x", "q20_charge_b", "--y", "q40")))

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
        self.assertIn("must end in .svg, .png or .pdf", result.stderr)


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
            ("nan colour bound", [src, "--colour-range", "nan:1"], "finite LO < HI"),
            ("nan upper bound", [src, "--colour-range", ":NaN"], "finite LO < HI"),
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
        result = vorn("plot", src, "-o", self.path("x.jpg"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("must end in .svg, .png or .pdf", result.stderr)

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


class FileValues(PlotTestCase):
    """What a file holds that a map cannot draw is refused where it stands."""

    def refused(self, name, content, *args):
        src = self.path(name)
        with open(src, "w") as f:
            f.write(content)
        out = self.path("x.svg")
        result = vorn("plot", src, "-o", out, *args)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertFalse(os.path.exists(out))
        return result.stderr

    def test_status_values_must_be_integer_codes(self):
        # 1e10 was drawn as "-2147483648  other status" and 2.5 counted as
        # status 2, exit 0 (an undefined cast).
        for bad, shown in (("2.5", "2.5"), ("1e10", "1e+10"), ("-3e9", "-3e+09"), ("inf", "inf"),
                           ("-1e300", "-1e+300")):
            with self.subTest(status=bad):
                rows = f"# a comment\nc,a4,status\n1,0,0\n1,1,{bad}\n2,0,0\n2,1,0\n"
                self.assertIn(f"bad.csv: line 4: status {shown} is not an integer code", self.refused("bad.csv", rows))
        jsonl = "".join('{"c": %s, "a4": %s, "status": %s}\n' % p for p in
                        [(1, 0, 0), (1, 1, 0), (2, 0, 0), (2, 1, "4.5")])
        self.assertIn("bad.jsonl: line 4: status 4.5 is not an integer code", self.refused("bad.jsonl", jsonl))
        flags = "c,a4,neck_found\n1,0,0\n1,1,1\n2,0,0.5\n2,1,1\n"
        self.assertIn("line 4: neck_found 0.5 is not an integer code",
                      self.refused("flags.csv", flags, "--value", "neck_found"))
        # Codes the library does not know are drawn as such, without a cast.
        root = self.plot(self.write_grid("codes.csv", ["0", "7", "-1", "2"]))
        self.assertIn("7  other status  (1)", self.texts(root))
        self.assertIn("-1  other status  (1)", self.texts(root))

    def write_grid(self, name, statuses, energies=None):
        src = self.path(name)
        with open(src, "w") as f:
            f.write("c,a4,status" + (",e_deformation" if energies else "") + "\n")
            for k, status in enumerate(statuses):
                f.write(f"{1 + k // 2},{k % 2},{status}" + (f",{energies[k]}" if energies else "") + "\n")
        return src

    def test_unreadable_energy_is_named_not_passed_over(self):
        # The map fell back to the status without a word.
        with open(self.write_grid("e.csv", ["0"] * 4, ["1.5", "2", "n/a", "3"])) as f:
            content = f.read()
        message = self.refused("e.csv", content)
        self.assertIn("'e_deformation' of ", message)
        self.assertIn("line 4: 'n/a'", message)
        self.assertIn("line 4: 'n/a'", self.refused("e.csv", content, "--value", "e_deformation"))
        # Asked for, the status is drawn.
        self.assertIn("0  valid, star-convex  (4)", self.texts(self.plot(self.path("e.csv"), "--value", "status")))


def relative_luminance_lab(colour, matrix):
    """CIELAB of an sRGB colour "#rrggbb" as seen through `matrix` (linear RGB)."""
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    rgb = [linear(int(colour[i:i + 2], 16)) for i in (1, 3, 5)]
    r, g, b = (min(1.0, max(0.0, sum(m * c for m, c in zip(row, rgb)))) for row in matrix)
    xyz = (0.4124 * r + 0.3576 * g + 0.1805 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
           0.0193 * r + 0.1192 * g + 0.9505 * b)
    f = [t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
         for t in (xyz[0] / 0.95047, xyz[1], xyz[2] / 1.08883)]
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])


# Dichromat vision in linear sRGB (Vi\u00e9not, Brettel & Mollon 1999, Color Res.
# Appl. 24, 243): protanopia and deuteranopia, besides normal vision.
VISIONS = {
    "normal": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
    "protan": [[0.11238, 0.88762, 0], [0.11238, 0.88762, 0], [0.00401, -0.00401, 1]],
    "deutan": [[0.29275, 0.70725, 0], [0.29275, 0.70725, 0], [-0.02234, 0.02234, 1]],
}
# CIE76 colour difference two categories keep in every vision: beyond ~10
# two patches read as different colours at a glance; red against green
# (the former palette) fell to 16 for protans.
MIN_CATEGORY_DIFFERENCE = 20.0


class PictureFiles(PlotTestCase):
    def legend_colours(self, root):
        legend = next(g for g in root.iter(SVG + "g") if g.get("id") == "legend")
        return [r.get("fill") for r in legend.iter(SVG + "rect")]

    def test_categories_keep_apart_for_colour_blind_readers(self):
        src = self.path("codes.csv")
        with open(src, "w") as f:
            # Every status code, a point without a value, and neck flags.
            f.write("c,a4,status,neck_found\n" + "".join(
                f"{1 + k // 4},{k % 4},{s},{k % 2}\n"
                for k, s in enumerate(["0", "1", "2", "3", "4", "6", "9", "", "0", "0", "0", "0"])))
        root = self.plot(src)
        # Status 6 (a refused heap request) has its name, not "other status".
        self.assertIn("6  out of memory  (1)", self.texts(root))
        colours = self.legend_colours(root)
        self.assertEqual(len(colours), 8, colours)
        flags = self.legend_colours(self.plot(src, "--value", "neck_found"))
        self.assertEqual(len(flags), 2, flags)
        for name, matrix in VISIONS.items():
            for palette in (colours, flags + [colours[-1]]):
                for a, b in itertools.combinations(palette, 2):
                    with self.subTest(vision=name, pair=(a, b)):
                        difference = math.dist(relative_luminance_lab(a, matrix), relative_luminance_lab(b, matrix))
                        self.assertGreater(difference, MIN_CATEGORY_DIFFERENCE)

    def test_pdf(self):
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c)
        result = vorn("plot", src, "-o", self.path("map.pdf"))
        if not WITH_PNG:
            self.assertEqual(result.returncode, 2, result.stderr)
            return
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("map.pdf"), "rb") as f:
            pdf = f.read()
        self.assertTrue(pdf.startswith(b"%PDF-") and pdf.rstrip().endswith(b"%%EOF"))
        # One page of the SVG's size at 96 units per inch, in points.
        root = self.plot(src)
        box = [float(v) for v in re.search(rb"/MediaBox \[([^\]]*)\]", pdf).group(1).split()]
        self.assertEqual(box[:2], [0, 0])
        self.assertAlmostEqual(box[2], 0.75 * float(root.get("width")), delta=1)
        self.assertAlmostEqual(box[3], 0.75 * float(root.get("height")), delta=1)
        self.assertEqual(len(re.findall(rb"/Type\s*/Page\b", pdf)), 1)
        if shutil.which("pdftotext"):
            text = subprocess.run(["pdftotext", self.path("map.pdf"), "-"], capture_output=True, text=True).stdout
            self.assertIn("E_def [MeV]", text)

    def test_standard_input_and_output(self):
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c + a4)
        jsonl = self.path("s.jsonl")
        self.assertEqual(vorn("scan", "--grid", "c=1.2:2.4:5", "--grid", "a4=0:0.4:5", "-f", "jsonl",
                              "-o", jsonl).returncode, 0)
        for source in (src, jsonl):
            with self.subTest(source=os.path.basename(source)):
                self.plot(source, name="file.svg")
                with open(self.path("file.svg")) as f:
                    from_file = f.read()
                # A file named "-" where vorn runs is neither read nor written.
                with open(self.path("-"), "w") as f:
                    f.write("not a scan\n")
                with open(source, "rb") as f:
                    piped = subprocess.run([VORN, "plot", "-", "-o", "-"], stdin=f, capture_output=True,
                                           text=True, timeout=120, cwd=self.tmp.name)
                with open(self.path("-")) as f:
                    self.assertEqual(f.read(), "not a scan\n")
                self.assertEqual(piped.returncode, 0, piped.stderr)
                self.assertEqual(piped.stderr, "")
                # The same picture but for the name of its source.
                self.assertEqual(piped.stdout, from_file.replace(os.path.basename(source) + ":", "standard input:"))
        if WITH_HDF5:
            h5 = self.path("s.h5")
            self.assertEqual(vorn("scan", "--grid", "c=1.2:2.4:5", "--grid", "a4=0:0.4:5", "-f", "hdf5",
                                  "-o", h5).returncode, 0)
            with open(h5, "rb") as f:
                piped = subprocess.run([VORN, "plot", "-", "-o", self.path("h5.svg")], stdin=f,
                                       capture_output=True, text=True, timeout=120)
            self.assertEqual(piped.returncode, 2, piped.stderr)
            self.assertIn("HDF5 file, which is read from a file only", piped.stderr)
        # The scan's own map on standard output while its rows go to a file.
        grid = ["--grid", "c=1.2:2.4:5", "--grid", "a4=0:0.4:5"]
        result = vorn("scan", *grid, "-o", self.path("s.csv"), "--plot", "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(ET.fromstring(result.stdout).tag, SVG + "svg")
        for rows in ([], ["-o", "-"]):
            result = vorn("scan", *grid, *rows, "--plot", "-")
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("both go to standard output", result.stderr)


class FullDisk(scan_base.ScanTestCase):
    """On a full disk a picture or result file was truncated in place, exit 1
    without a reason: now the previous file stays whole, nothing is left
    beside it, and the system's reason is said in one line."""

    def test_full_disk_keeps_the_previous_file(self):
        disk = self.small_disk()
        src = self.path("lin.csv")
        grid_csv(src, lambda c, a4: 4.0 * c)
        grid = ["--grid", "c=1.2:2.4:5", "--grid", "a4=0:0.4:5", "-o", self.path("s.csv")]
        target = lambda name: os.path.join(disk, name)
        cases = [("plot.svg", ["plot", src, "-o", target("plot.svg")]),
                 ("scan.svg", ["scan", *grid, "--plot", target("scan.svg")]),
                 ("shape.svg", ["radius-grid", "-o", os.devnull, "--plot", target("shape.svg")]),
                 ("grid.csv", ["radius-grid", "--format", "csv", "-o", target("grid.csv")]),
                 ("energy.json", ["energy", "--format", "json", "-o", target("energy.json")])]
        if WITH_PNG:
            cases += [("plot.png", ["plot", src, "-o", target("plot.png")]),
                      ("plot.pdf", ["plot", src, "-o", target("plot.pdf")])]
        for name, args in cases:
            with self.subTest(name):
                self.ok(vorn(*args))
                with open(target(name), "rb") as f:
                    good = f.read()
                filler = self.fill(disk, 0)
                try:
                    result = vorn(*args)
                    listed = sorted(os.listdir(disk))
                finally:
                    os.remove(filler)
                self.assertEqual(result.returncode, 1, result.stderr)
                # One line of the tool's (a sanitizer build may add its own report).
                said = [line for line in result.stderr.splitlines() if line.startswith("vorn")]
                self.assertEqual(len(said), 1, result.stderr)
                self.assertIn("No space left on device", said[0])
                self.assertEqual(listed, sorted([name, "filler"]))
                with open(target(name), "rb") as f:
                    self.assertEqual(f.read(), good)
                os.remove(target(name))


if __name__ == "__main__":
    VORN = sys.argv.pop(1)
    scan_base.VORN = VORN
    unittest.main()
