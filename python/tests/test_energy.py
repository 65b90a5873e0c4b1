"""Tests of vorn_parameterization.energy (vorn_compute_energy).

Checked against the papers' sphere energies written out here, the closed
form of the prolate spheroid's functionals and quadrupole moment, and the
bookkeeping of the fragments (heavy + light = A, uniform charge, mirror).
"""

import math
import os
import unittest

import vorn_parameterization as vp

U236 = (92, 144)
ASYMMETRIC = [1.6, 0.05, 0.25, 0.02, 0.05]


def setUpModule():
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")


def lsd_sphere(z, n):
    a = z + n
    i2 = ((n - z) / a) ** 2
    return (16.9707 * (1 - 2.2938 * i2) * a ** (2 / 3), 0.6 * 1.44 * z * z / (1.21725 * a ** (1 / 3)),
            3.8602 * (1 + 2.3764 * i2) * a ** (1 / 3))


class EnergyTest(unittest.TestCase):
    def test_sphere_is_zero_with_the_papers_sphere_energies(self):
        e = vp.energy([1.0])
        self.assertEqual(e.e_deformation, 0.0)
        self.assertEqual((e.b_surface, e.b_coulomb, e.b_curvature), (1.0, 1.0, 1.0))
        for value, expected in zip((e.e_surface_sphere, e.e_coulomb_sphere, e.e_curvature_sphere),
                                   lsd_sphere(*U236)):
            self.assertAlmostEqual(value, expected, delta=1e-10 * expected)
        ms = vp.energy([1.0], model="ms")
        self.assertEqual(ms.r0, 1.2249)
        self.assertEqual(ms.e_curvature_sphere, 0.0)
        self.assertAlmostEqual(ms.e_coulomb_sphere, 0.7053 * 92 ** 2 / 236 ** (1 / 3), delta=1e-9)

    def test_prolate_spheroid_matches_its_closed_form(self):
        c = 1.3
        e = vp.energy([c])
        ecc = math.sqrt(1 - 1 / c ** 3)
        m = 1 - ecc * ecc
        bs = 0.5 * m ** (1 / 3) * (1 + math.asin(ecc) / (ecc * math.sqrt(m)))
        bc = m ** (1 / 3) / (2 * ecc) * math.log((1 + ecc) / (1 - ecc))
        self.assertAlmostEqual(e.b_surface, bs, delta=1e-13)
        self.assertAlmostEqual(e.b_coulomb, bc, delta=1e-13)
        radius = 1.21725 * 236 ** (1 / 3)
        a, b = c * radius, radius / math.sqrt(c)
        self.assertAlmostEqual(e.q20, 0.4 * 236 * (a * a - b * b) / 100, delta=1e-11)
        self.assertFalse(e.neck_found)
        self.assertEqual(e.heavy_side, 0)

    def test_fragments_and_their_side(self):
        e = vp.energy(ASYMMETRIC)
        mirrored = vp.energy([-x if k % 2 else x for k, x in enumerate(ASYMMETRIC)])
        self.assertTrue(e.neck_found)
        self.assertGreater(e.a_heavy, e.a_light)
        self.assertAlmostEqual(e.a_heavy + e.a_light, 236, delta=1e-9)
        self.assertAlmostEqual(e.z_heavy / e.a_heavy, 92 / 236, delta=1e-14)
        self.assertEqual(mirrored.heavy_side, -e.heavy_side)
        self.assertAlmostEqual(mirrored.q30, -e.q30, delta=1e-11)
        up = e if e.heavy_side == 1 else mirrored
        self.assertLess(up.q30, 0.0)

    def test_own_r0_and_nucleus(self):
        base = vp.energy(ASYMMETRIC, protons=94, neutrons=146)
        wide = vp.energy(ASYMMETRIC, protons=94, neutrons=146, r0=2 * 1.21725)
        self.assertEqual(base.mass_number, 240)
        self.assertAlmostEqual(wide.e_coulomb_sphere, base.e_coulomb_sphere / 2, delta=1e-10)
        self.assertAlmostEqual(wide.r12_fm, 2 * base.r12_fm, delta=1e-10)
        # The same distance as the observables' r12 [R0], in fm.
        r12_r0 = vp.observables(ASYMMETRIC).r12
        self.assertAlmostEqual(base.r12_fm, r12_r0 * base.radius_fm, delta=1e-10)

    def test_lengths_in_fm_carry_the_unit_in_their_name(self):
        # One name for one quantity: the tool's energy columns (units fm end
        # in _fm) are the Energy fields of the same name, and no Energy field
        # shares a name with an Observables field in R0.
        from vorn_parameterization import _dataset
        fm_columns = {name for name, _, _, units, _ in _dataset.COLUMNS
                      if units == "fm"}
        self.assertEqual(fm_columns, {"radius_fm", "r12_fm", "r_neck_fm", "z_neck_fm"})
        self.assertLessEqual(fm_columns, set(vp.Energy._fields))
        self.assertEqual(set(vp.Energy._fields), set(vp.EnergyScan._fields) - {"status"})
        in_r0 = {"z_neck", "r_neck", "z_left", "z_right", "r12"}
        self.assertLessEqual(in_r0, set(vp.Observables._fields))
        self.assertFalse(in_r0 & set(vp.Energy._fields))
        e = vp.energy([1.0])
        self.assertAlmostEqual(e.radius_fm, 1.21725 * 236 ** (1 / 3), delta=1e-12)

    def test_refusals(self):
        for kwargs, text in [
                (dict(protons=math.nan), "Proton number Z must be finite and positive"),
                (dict(neutrons=0), "Neutron number N must be finite and positive"),
                (dict(r0=-1.0), "Radius constant r0 must be finite and positive"),
                # Finite but overflowing (NaN energies under status 0 before).
                (dict(protons=1e300), "Proton number Z must lie within"),
                (dict(r0=1e-300), "Radius constant r0 (fm) must lie within")]:
            with self.assertRaises(vp.VornError) as caught:
                vp.energy([1.2], **kwargs)
            self.assertEqual(caught.exception.status, vp.STATUS_INVALID_PARAMS)
            self.assertIn(text, caught.exception.message)
        with self.assertRaises(ValueError):
            vp.energy([1.2], model="frdm")
        with self.assertRaises(TypeError):
            vp.energy([1.2], protons="92")
        with self.assertRaises(vp.VornError) as caught:
            vp.energy([1.0, 0.0, -0.3])
        self.assertEqual(caught.exception.status, vp.STATUS_BEAK)


if __name__ == "__main__":
    unittest.main()


class EnergyScanTest(unittest.TestCase):
    SHAPES = [[1.0], ASYMMETRIC, [1.0, 0.0, -0.3], [1.3], [2.0, 0.0, 0.6]]

    def test_rows_are_the_single_calls(self):
        for model in ("lsd", "ms"):
            res = vp.scan(self.SHAPES, outputs=("shape", "energy"), threads=2, model=model,
                          protons=94, neutrons=146)
            for i, params in enumerate(self.SHAPES):
                with self.subTest(model=model, row=i):
                    try:
                        e = vp.energy(params, protons=94, neutrons=146, model=model)
                    except vp.VornError as exc:
                        self.assertEqual(res.energy.status[i], exc.status)
                        self.assertTrue(math.isnan(res.energy.e_deformation[i]))
                        self.assertEqual(res.messages[i], exc.message)
                        continue
                    self.assertEqual(res.energy.status[i], 0)
                    self.assertEqual(res.energy.e_deformation[i], e.e_deformation)
                    self.assertEqual(res.energy.q20[i], e.q20)
                    self.assertEqual(res.energy.heavy_side[i], e.heavy_side)
                    if e.neck_found:
                        self.assertEqual(res.energy.a_heavy[i], e.a_heavy)
                    else:
                        self.assertTrue(math.isnan(res.energy.a_heavy[i]))

    def test_thread_count_does_not_matter(self):
        one = vp.scan(self.SHAPES * 3, outputs=("energy",), threads=1)
        four = vp.scan(self.SHAPES * 3, outputs=("energy",), threads=4)
        self.assertEqual(list(map(repr, one.energy.e_deformation)),
                         list(map(repr, four.energy.e_deformation)))

    def test_one_nucleus(self):
        with self.assertRaises(ValueError):
            vp.scan([[1.2]], outputs=("observables", "energy"), mass_number=236.0, protons=94,
                    neutrons=146)
        with self.assertRaises(ValueError):
            vp.scan([[1.2]], outputs=("energy",), model="frdm")
        with self.assertRaises(ValueError):
            vp.scan([[1.2]], outputs=("energy",), protons=-1)
        with self.assertRaises(ValueError):
            vp.scan([[1.2]], outputs=("energy",), neutrons=1e300)
        res = vp.scan([[2.0, 0.0, 0.6]], outputs=("observables", "energy"), protons=94,
                      neutrons=146, mass_number=240)
        self.assertAlmostEqual(res.observables.mass_left[0], 120.0, delta=1e-9)


class EnergyDatasetTest(unittest.TestCase):
    def test_grid_dataset_has_the_tools_names_and_units(self):
        try:
            import numpy as np
            import xarray  # noqa: F401
        except ImportError:
            self.skipTest("needs numpy and xarray")
        ds = vp.scan_grid({"c": np.linspace(1.0, 2.0, 3), "a4": np.linspace(0.0, 0.4, 3)},
                          outputs=("energy",), model="ms")
        self.assertEqual(ds["e_deformation"].attrs["units"], "MeV")
        self.assertEqual(ds["q20"].attrs["units"], "b")
        self.assertEqual(ds["r12_fm"].attrs["units"], "fm")
        self.assertEqual(ds.attrs["model"], "ms")
        self.assertEqual(float(ds["e_deformation"].sel(c=1.0, a4=0.0)), 0.0)
        e = vp.energy([2.0, 0.0, 0.4], model="ms")
        self.assertEqual(float(ds["e_deformation"].sel(c=2.0, a4=0.4)), e.e_deformation)
