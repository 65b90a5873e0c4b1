"""pes(ds): the surface analysis on an xarray Dataset, through libvorn_surface.
Skipped without numpy and xarray (optional)."""

import json
import math
import os
import subprocess
import tempfile
import unittest

import vorn_parameterization as vp

try:
    import numpy as np
    import xarray as xr
except ImportError:
    np = xr = None

TOOL = os.environ.get("VORN_TOOL")


def setUpModule():
    if np is None:
        raise unittest.SkipTest("numpy and xarray are not importable")
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


def muller_brown(x, y):
    """K. Mueller and L. D. Brown, Theor. Chim. Acta 53, 75 (1979)."""
    terms = ((-200, -1, 0, -10, 1, 0), (-100, -1, 0, -10, 0, 0.5),
             (-170, -6.5, 11, -6.5, -0.5, 1.5), (15, 0.7, 0.6, 0.7, -1, 1))
    return sum(A * np.exp(a * (x - x0) ** 2 + b * (x - x0) * (y - y0) + c * (y - y0) ** 2)
               for A, a, b, c, x0, y0 in terms)


def muller_brown_dataset():
    x = np.linspace(-1.5, 1.2, 136)
    y = np.linspace(-0.4, 2.0, 121)
    # Stored (y, x): pes() puts the energy's dimensions in the order asked for.
    v = muller_brown(x[None, :], y[:, None])
    return xr.Dataset({"V": (("y", "x"), v)}, coords={"x": x, "y": y})


class PesOnDataset(unittest.TestCase):
    def test_muller_brown_minima_and_saddles(self):
        r = vp.pes(muller_brown_dataset(), energy="V", axes=["x", "y"], exit="far-edge")
        self.assertEqual(r["axes"], ["x", "y"])
        self.assertEqual(len(r["minima"]), 3)
        self.assertEqual(len(r["saddles"]), 2)
        ground = r["minima"][0]
        self.assertAlmostEqual(ground["coords"]["x"], -0.558, delta=3e-3)
        self.assertAlmostEqual(ground["coords"]["y"], 1.442, delta=3e-3)
        self.assertAlmostEqual(ground["energy"], -146.70, delta=0.05)
        self.assertTrue(r["exit_reached"])

    def test_same_answer_as_the_tool(self):
        if not TOOL:
            self.skipTest("VORN_TOOL is not set")
        ds = muller_brown_dataset()
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "mb.csv")
            with open(path, "w") as f:
                f.write("x,y,V\n")
                for x in ds["x"].values:
                    for y in ds["y"].values:
                        f.write("%r,%r,%r\n" % (float(x), float(y), float(ds["V"].sel(x=x, y=y))))
            out = subprocess.run([TOOL, "pes", path, "--axes", "x,y", "--energy", "V", "--exit", "far-edge",
                                  "--format", "json"], capture_output=True, text=True, check=True)
        self.assertEqual(vp.pes(ds, energy="V", axes=["x", "y"], exit="far-edge"), json.loads(out.stdout))

    def test_status_walls_q20_and_inertia(self):
        ds = muller_brown_dataset()
        status = np.zeros(ds["V"].shape, dtype=np.int32)
        status[:, 60] = 2  # a failed column across the grid
        ds["status"] = (("y", "x"), status)
        ds["q20"] = (("y", "x"), np.broadcast_to(ds["x"].values[None, :], ds["V"].shape).copy())
        for name, value in (("m_x_x", 1.0), ("m_x_y", 0.0), ("m_y_y", 1.0)):
            ds[name] = (("y", "x"), np.full(ds["V"].shape, value))
        r = vp.pes(ds, energy="V", axes=["x", "y"], exit="far-edge", action=True)
        self.assertIn("q20", r["minima"][0])
        self.assertAlmostEqual(r["minima"][0]["q20"], r["minima"][0]["coords"]["x"], delta=1e-12)
        # The wall cuts the surface: no path reaches the far edge in x.
        self.assertFalse(r["exit_reached"])
        self.assertEqual(r["paths"], [])

    @unittest.skipIf(TOOL is None, "VORN_TOOL (the vorn executable) is not set")
    def test_least_action_on_a_scan_grid_with_the_inertia(self):
        # The inertia of scan_grid feeds the least-action path as the tool's
        # file does: one surface, one analysis.
        ds = vp.scan_grid({"c": np.linspace(0.9, 2.0, 12), "a4": np.linspace(-0.1, 0.4, 6)},
                          {"a3": 0.0}, outputs=("energy", "inertia"))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "u236.csv")
            subprocess.run([TOOL, "scan", "--grid", "c=0.9:2.0:12", "--grid", "a4=-0.1:0.4:6",
                            "--set", "a3=0", "--outputs", "status,energy,units,inertia", "-o", path],
                           capture_output=True, check=True)
            from_file = vp.open_scan(path)
        r = vp.pes(ds, action=True, exit="far-edge")
        self.assertEqual([p["name"] for p in r["paths"]], ["least_energy", "least_action"])
        self.assertGreater(r["paths"][1]["action"], 0.0)
        self.assertEqual(r, vp.pes(from_file, action=True, exit="far-edge"))

    def test_refusals(self):
        ds = muller_brown_dataset()
        with self.assertRaises(ValueError):
            vp.pes(ds)  # no e_deformation
        with self.assertRaises(ValueError):
            vp.pes(ds, energy="V", exit="nowhere")
        with self.assertRaises(ValueError):
            vp.pes(ds, energy="V", action=True)
        x = ds["x"].values
        dims = ["c", "a3", "a4", "a5", "a6", "a7", "a8"]
        seven = xr.Dataset({"V": (dims, np.zeros((2,) * 7))}, coords={d: [0.0, 1.0] for d in dims})
        cases = [
            ("a NaN coordinate", ds.assign_coords(x=np.where(np.arange(x.size) == 3, np.nan, x)), {}, "increasing"),
            ("a coordinate twice", ds.assign_coords(x=np.where(np.arange(x.size) == 3, x[4], x)), {}, "increasing"),
            # xarray numbers a dimension without values 0, 1, ...: positions
            # were reported as coordinates.
            ("no coordinate values", ds.drop_vars("x"), {}, "the axis x has no coordinate values"),
            ("an axis not a dimension", ds, {"axes": ["x", "z"]}, "'z' is no dimension of V"),
            ("a dimension left out", ds, {"axes": ["x"]}, "leave out dimensions of V"),
            ("an axis twice", ds, {"axes": ["x", "x"]}, "axes names x twice"),
            ("seven axes", seven, {}, "1 to 6 axes, got 7"),
            ("no axes", xr.Dataset({"V": ((), 1.0)}), {}, "1 to 6 axes, got 0"),
            ("no energy variable", ds, {"energy": "E"}, "no variable 'E'"),
        ]
        for name, data, kwargs, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, message):
                    vp.pes(data, **{"energy": "V", **kwargs})

    def test_axes_in_any_order(self):
        # A grid stored downwards or shuffled along an axis is the same
        # surface; it was refused ("not finite and increasing").
        ds = muller_brown_dataset()
        expected = vp.pes(ds, energy="V", axes=["x", "y"], exit="far-edge")
        order = np.random.default_rng(7).permutation(ds.sizes["y"])
        for name, data in (("descending x", ds.isel(x=slice(None, None, -1))), ("shuffled y", ds.isel(y=order))):
            with self.subTest(name):
                self.assertEqual(vp.pes(data, energy="V", axes=["x", "y"], exit="far-edge"), expected)


if __name__ == "__main__":
    unittest.main()
