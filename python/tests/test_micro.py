"""Tests of vorn_parameterization.levels, micro_energy and the scan's micro output.

Checked against the closed-shell structure of 208Pb at the sphere (levels in
(2j + 1)-fold multiplets, collapsed gaps, particle number of the
occupations), the sum of the parts, mirror symmetry, and the single-shape
functions for the scan's rows.
"""

import math
import os
import subprocess
import tempfile
import unittest

import vorn_parameterization as vp

LEAD = dict(protons=82, neutrons=126)
SMALL = vp.MicroSettings(n_max=8)


def setUpModule():
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


class LevelsTest(unittest.TestCase):
    def test_lead_at_the_sphere(self):
        lv = vp.levels([1.0], kind="neutron", settings=vp.MicroSettings(n_max=10), **LEAD)
        e = list(lv.energies)
        self.assertEqual(len(e), 11 * 12 * 13 // 6)
        self.assertEqual(sorted(e), e)
        self.assertAlmostEqual(2 * sum(lv.v2), 126, delta=1e-9)
        self.assertEqual(lv.gap, 0.0)
        # Multiplets: the levels of one j share an energy and run Omega = 1/2 .. j.
        lowest = [o for x, o in zip(e, lv.omega2) if abs(x - e[0]) < 1e-4]
        self.assertEqual(sorted(lowest), [1])  # 1s1/2
        p_shell = sorted(o for x, o in zip(e, lv.omega2) if abs(x - e[1]) < 1e-4)
        self.assertEqual(p_shell, [1, 3])  # 1p3/2 lies below 1p1/2
        self.assertTrue(all(p in (1, -1) for p in lv.parity))

    def test_mirror_image_and_no_parity(self):
        a = vp.levels([1.4, 0.1, 0.1], kind="proton", settings=SMALL)
        b = vp.levels([1.4, -0.1, 0.1], kind="proton", settings=SMALL)
        for x, y in zip(a.energies, b.energies):
            self.assertAlmostEqual(x, y, delta=1e-6)
        self.assertEqual(set(a.parity), {0})

    def test_errors(self):
        with self.assertRaises(ValueError):
            vp.levels([1.0], kind="electron")
        with self.assertRaises(vp.VornError) as bad:
            vp.levels([1.0], settings=vp.MicroSettings(n_max=1))
        self.assertEqual(bad.exception.status, vp.STATUS_INVALID_PARAMS)
        with self.assertRaises(TypeError):
            vp.levels([1.0], protons=92.5)


class MicroEnergyTest(unittest.TestCase):
    def test_parts_add_up(self):
        e = vp.micro_energy([1.2, 0.0, 0.05], settings=SMALL)
        self.assertAlmostEqual(e.e_micro, e.e_shell_n + e.e_pair_n + e.e_shell_p + e.e_pair_p,
                               delta=1e-12)
        self.assertAlmostEqual(e.e_total, e.e_deformation + e.e_micro, delta=1e-12)
        self.assertEqual(e.e_deformation, vp.energy([1.2, 0.0, 0.05]).e_deformation)

    def test_doubly_magic_lead(self):
        e = vp.micro_energy([1.0], settings=vp.MicroSettings(n_max=10), **LEAD)
        self.assertEqual((e.gap_n, e.gap_p), (0.0, 0.0))
        self.assertEqual(e.e_deformation, 0.0)
        self.assertLess(e.e_shell_n + e.e_shell_p, -8.0)

    def test_scan_rows_equal_single_calls(self):
        shapes = [[1.0, 0.0, 0.0], [1.2, 0.05, 0.05], [1.4, 0.0, 0.1]]
        result = vp.scan(shapes, outputs=("micro",), threads=2, micro_settings=SMALL)
        self.assertEqual(list(result.status), [0, 0, 0])
        for i, shape in enumerate(shapes):
            single = vp.micro_energy(shape, settings=SMALL)
            for name in vp.MicroEnergy._fields:
                self.assertEqual(getattr(result.micro, name)[i], getattr(single, name), name)

    def test_scan_failure_is_nan(self):
        result = vp.scan([[1.0], [0.0]], outputs=("micro",), threads=1, micro_settings=SMALL)
        self.assertEqual(result.status[0], 0)
        self.assertEqual(result.status[1], vp.STATUS_INVALID_PARAMS)
        self.assertTrue(math.isnan(result.micro.e_total[1]))


class MicroDatasetTest(unittest.TestCase):
    def test_grid_dataset_equals_the_tools_file(self):
        try:
            import xarray  # noqa: F401
        except ImportError:
            self.skipTest("needs numpy and xarray")
        tool = os.environ.get("VORN_TOOL")
        if not tool:
            self.skipTest("VORN_TOOL is not set")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "micro.csv")
            subprocess.run([tool, "scan", "--grid", "c=1:1.2:2", "--grid", "a4=0:0.05:2",
                            "--outputs", "status,micro", "--shells", "8", "-o", path], check=True)
            from_file = vp.open_scan(path)
        grid = vp.scan_grid({"c": [1.0, 1.2], "a4": [0.0, 0.05]}, outputs=("micro",),
                            micro_settings=SMALL)
        self.assertEqual(grid.e_total.attrs["units"], "MeV")
        for name in ("micro_status", "e_shell_n", "gap_p", "e_total"):
            self.assertTrue((grid[name].values == from_file[name].values).all(), name)


if __name__ == "__main__":
    unittest.main()
