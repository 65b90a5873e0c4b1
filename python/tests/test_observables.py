"""Tests of vorn_parameterization.observables (vorn_compute_observables).

The moments are checked against closed forms (homogeneous spheroids) and
against integrals that this file computes itself from other entries of the
library (R(theta) from radius_at, rho(z) from rho_profile), so that a wrong
Legendre polynomial, placement or split shows up as a number that disagrees.
"""

import ctypes
import math
import os
import unittest

import vorn_parameterization as vp
from vorn_parameterization import _library

from _support import forbid_library_calls

SPHERE_VOLUME = 4.0 * math.pi / 3.0
TWO_BULGES = [2.0, 0.0, 0.6]
NOT_STAR_CONVEX = [2.74, -0.68, 0.28, 0.08, -0.13, 0.12, -0.13]
# Shapes that are star-convex about their centre of mass, so that R(theta)
# about it describes the whole surface.
STAR_CONVEX = ([1.5, 0.1, 0.2], [1.2, 0.05, 0.1, 0.02], [1.8, -0.15, 0.3, 0.05])
# Shapes with a neck, symmetric and not.
NECKED = ([1.5, 0.1, 0.2], [2.2, 0.2, 0.7], [2.0, -0.1, 0.5, 0.05], NOT_STAR_CONVEX)


def setUpModule():
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")
    try:
        _library.get_library()
    except vp.LibraryNotFoundError as exc:
        if "vorn_compute_observables" in str(exc):
            raise unittest.SkipTest("the library predates vorn_compute_observables: %s" % exc)
        raise


def legendre(l, x):
    p_prev, p = 1.0, x
    if l == 0:
        return p_prev
    for k in range(2, l + 1):
        p_prev, p = p, ((2 * k - 1) * x * p - (k - 1) * p_prev) / k
    return p


def moments_from_radius(params, intervals=800):
    """V and Q_1..Q_6 about the centre of mass by Simpson's rule in theta.

    For a star-convex body, integral of r^l P_l dV = 2 pi/(l + 3) *
    integral over theta of sin(theta) P_l(cos theta) R(theta)^(l+3).
    """
    thetas = [math.pi * i / intervals for i in range(intervals + 1)]
    radii = vp.radius_at(params, thetas, vp.z_shift(params)).r
    h = math.pi / intervals
    result = []
    for l in range(7):
        total = 0.0
        for i, (t, r) in enumerate(zip(thetas, radii)):
            w = 1 if i in (0, intervals) else (4 if i % 2 else 2)
            total += w * math.sin(t) * legendre(l, math.cos(t)) * r ** (l + 3)
        result.append(2 * math.pi / (l + 3) * total * h / 3)
    return result[0], result[1:]


def split_from_profile(params, z_neck, n_z=20001):
    """(V below z_neck, V above, their centres of mass) by the trapezoid rule on rho(z)."""
    prof = vp.rho_profile(params, n_z)
    z, rho = list(prof.z), list(prof.rho)
    sums = {True: [0.0, 0.0], False: [0.0, 0.0]}
    for i in range(n_z - 1):
        za, zb = z[i], z[i + 1]
        wa, wb = rho[i] ** 2, rho[i + 1] ** 2
        pieces = [(za, zb, wa, wb)]
        if za < z_neck < zb:  # cut the interval at the neck, interpolating rho^2
            wn = wa + (wb - wa) * (z_neck - za) / (zb - za)
            pieces = [(za, z_neck, wa, wn), (z_neck, zb, wn, wb)]
        for a, b, fa, fb in pieces:
            side = sums[(a + b) / 2 < z_neck]
            side[0] += math.pi * (b - a) * (fa + fb) / 2
            side[1] += math.pi * (b - a) * (a * fa + b * fb) / 2
    (vl, ml), (vr, mr) = sums[True], sums[False]
    return vl, vr, ml / vl, mr / vr


class StructTests(unittest.TestCase):
    def test_layout_matches_the_header(self):
        # x86-64 / LP64 layout of vorn_observables_t: the int is padded to 8.
        s = _library.ObservablesStruct
        self.assertEqual(ctypes.sizeof(s), 160)
        offsets = {"volume": 0, "z_center_of_mass": 8, "q": 16, "neck_found": 64,
                   "z_neck": 72, "r_neck": 80, "volume_left": 88, "volume_right": 96,
                   "fraction_left": 104, "fraction_right": 112, "mass_left": 120,
                   "mass_right": 128, "z_left": 136, "z_right": 144, "r12": 152}
        for name, offset in offsets.items():
            self.assertEqual(getattr(s, name).offset, offset, name)
        self.assertEqual(list(vp.Observables._fields),
                         [name for name, _ in s._fields_])


class ObservablesTests(unittest.TestCase):
    def test_sphere(self):
        o = vp.observables([1.0])
        self.assertIsInstance(o, vp.Observables)
        self.assertAlmostEqual(o.volume, SPHERE_VOLUME, delta=1e-14)
        self.assertAlmostEqual(o.z_center_of_mass, 0.0, delta=1e-15)
        self.assertIsInstance(o.q, tuple)
        self.assertEqual(len(o.q), 6)
        for q in o.q:
            self.assertIsInstance(q, float)
            self.assertAlmostEqual(q, 0.0, delta=1e-14)
        self.assertIs(o.neck_found, False)
        self.assertEqual(o[4:], (0.0,) * 11)  # no neck: the split fields are all 0

    def test_spheroids(self):
        # Homogeneous spheroid with semi-axes a = c along z and b = 1/sqrt(c):
        # Q_2n = 3 V (a^2 - b^2)^n / ((2n + 1)(2n + 3)), odd moments 0.
        for c in (0.7, 1.0, 1.3, 2.0, 3.0):
            o = vp.observables([c])
            self.assertAlmostEqual(o.volume, SPHERE_VOLUME, delta=1e-13)
            e = c * c - 1.0 / c
            for l in range(1, 7):
                if l % 2:
                    expected = 0.0
                else:
                    n = l // 2
                    expected = 3 * SPHERE_VOLUME * e ** n / ((2 * n + 1) * (2 * n + 3))
                scale = SPHERE_VOLUME * max(c, 1.0) ** l
                self.assertAlmostEqual(o.q[l - 1], expected, delta=1e-13 * scale, msg=(c, l))

    def test_moments_agree_with_radius_integral(self):
        for params in STAR_CONVEX + ([2.0], TWO_BULGES):
            o = vp.observables(params)
            volume, q = moments_from_radius(params)
            c = params[0]
            self.assertAlmostEqual(o.volume, volume, delta=1e-8)
            for l in range(1, 7):
                self.assertAlmostEqual(o.q[l - 1], q[l - 1], delta=1e-7 * SPHERE_VOLUME * c ** l,
                                       msg=(params, l))

    def test_centre_of_mass(self):
        for params in STAR_CONVEX + NECKED:
            o = vp.observables(params)
            self.assertAlmostEqual(o.volume, SPHERE_VOLUME, delta=1e-12)
            self.assertAlmostEqual(o.z_center_of_mass, 0.0, delta=1e-14)
            self.assertAlmostEqual(o.q[0], o.volume * o.z_center_of_mass, delta=1e-15)

    def test_symmetric_split(self):
        o = vp.observables(TWO_BULGES, 240.0)
        self.assertIs(o.neck_found, True)
        self.assertAlmostEqual(o.z_neck, 0.0, delta=1e-12)
        self.assertAlmostEqual(o.r_neck, math.sqrt(0.1), delta=1e-12)
        for half in (o.volume_left, o.volume_right):
            self.assertAlmostEqual(half, SPHERE_VOLUME / 2, delta=1e-12)
        for f in (o.fraction_left, o.fraction_right):
            self.assertAlmostEqual(f, 0.5, delta=1e-12)
        for m in (o.mass_left, o.mass_right):
            self.assertAlmostEqual(m, 120.0, delta=1e-10)
        self.assertAlmostEqual(o.z_left, -o.z_right, delta=1e-12)
        self.assertGreater(o.z_right, 0.0)
        self.assertAlmostEqual(o.r12, 2 * o.z_right, delta=1e-12)
        for l in (1, 3, 5):
            self.assertAlmostEqual(o.q[l - 1], 0.0, delta=1e-13)

    def test_split_consistency(self):
        for params in NECKED:
            for mass_number in (236.0, 100.0, 1.0):
                o = vp.observables(params, mass_number)
                msg = (params, mass_number)
                self.assertIs(o.neck_found, True, msg)
                self.assertEqual((o.z_neck, o.r_neck), vp.neck(params)[1:], msg)
                self.assertAlmostEqual(o.volume_left + o.volume_right, o.volume, delta=1e-12)
                self.assertAlmostEqual(o.fraction_left, o.volume_left / o.volume, delta=1e-15)
                self.assertAlmostEqual(o.fraction_right, o.volume_right / o.volume, delta=1e-15)
                self.assertAlmostEqual(o.mass_left + o.mass_right, mass_number,
                                       delta=1e-12 * mass_number)
                self.assertAlmostEqual(o.mass_left, mass_number * o.fraction_left,
                                       delta=1e-13 * mass_number)
                self.assertLess(o.z_left, o.z_neck, msg)
                self.assertLess(o.z_neck, o.z_right, msg)
                self.assertAlmostEqual(o.r12, o.z_right - o.z_left, delta=1e-15)
                # The fragments' centres of mass balance about the whole one.
                self.assertAlmostEqual(o.volume_left * o.z_left + o.volume_right * o.z_right,
                                       o.q[0], delta=1e-12)

    def test_split_agrees_with_profile_integral(self):
        for params in NECKED:
            o = vp.observables(params)
            vl, vr, zl, zr = split_from_profile(params, o.z_neck)
            self.assertAlmostEqual(o.volume_left, vl, delta=1e-6, msg=params)
            self.assertAlmostEqual(o.volume_right, vr, delta=1e-6, msg=params)
            self.assertAlmostEqual(o.z_left, zl, delta=1e-6, msg=params)
            self.assertAlmostEqual(o.z_right, zr, delta=1e-6, msg=params)

    def test_default_mass_number(self):
        params = [1.5, 0.1, 0.2]
        self.assertEqual(vp.observables(params), vp.observables(params, 236.0))
        self.assertEqual(vp.observables(params, 236).mass_left,
                         vp.observables(params, 236.0).mass_left)

    def test_not_star_convex_is_not_an_error(self):
        # Star-convexity matters for R(theta), not for volume integrals.
        with self.assertRaises(vp.VornError) as cm:
            vp.shape(NOT_STAR_CONVEX, 181)
        self.assertEqual(cm.exception.status, vp.STATUS_NOT_STAR_CONVEX)
        o = vp.observables(NOT_STAR_CONVEX)
        self.assertAlmostEqual(o.volume, SPHERE_VOLUME, delta=1e-12)

    def test_failures(self):
        cases = [
            ([], 3, "Empty parameter array"),
            ([0.0], 3, "Elongation c must be positive, got:"),
            ([-1.0, 0.1], 3, "Elongation c must be positive, got:"),
            ([1.0, 0.0, 1.5], 1, "Invalid shape: rho <= 0 at z ="),
            ([2.0, 0.0, 0.7496], 4, "Shape too close to beak singularity: f_min ="),
            ([1.5, 0.0, 0.0, 0.2], 4, "Shape too close to beak singularity: f_min ="),
        ]
        mass = "Mass number must be finite and positive, got: "
        cases = [(params, 236.0, status, text) for params, status, text in cases] + [
            ([2.0, 0.0, 0.6], bad, 3, (mass, shown))
            for bad, shown in ((float("nan"), "NaN"), (0.0, "0.0000E+00"), (-5, "-5.0000E+00"),
                               (float("inf"), "Infinity"))]
        for params, mass_number, status, text in cases:
            with self.assertRaises(vp.VornError) as cm:
                vp.observables(params, mass_number)
            e = cm.exception
            self.assertEqual(e.status, status, params)
            start, shown = text if isinstance(text, tuple) else (text, "")
            self.assertTrue(e.message.startswith(start), e.message)
            self.assertIn(shown, e.message)
            self.assertEqual(e.function, "vorn_compute_observables")


class InputValidationTests(unittest.TestCase):
    def setUp(self):
        forbid_library_calls(self)

    def test_mass_number_type(self):
        for bad in ("236", [236.0], True, 1j):
            with self.assertRaises(TypeError, msg=repr(bad)):
                vp.observables([1.0], bad)
        with self.assertRaises(ValueError):
            vp.observables([1.0], 10 ** 400)


class DocTests(unittest.TestCase):
    def test_units(self):
        for text in (vp.observables.__doc__, vp.Observables.__doc__):
            for unit in ("R0**3", "R0**(l+3)", "R0"):
                self.assertIn(unit, text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
