"""Foreign-function test of libvorn_parameterization through ctypes.

Loads the built shared library the way a scripting host would (the path comes
from the environment variable VORN_PARAMETERIZATION_LIBRARY, which CTest sets
to $<TARGET_FILE:vorn_parameterization>), declares argtypes/restype for all
seven C entries and checks their outputs and the shared buffer contract:
message bytes, bytes after the terminator and array elements beyond a count
left untouched, NULL buffers with zero counts, status 5 for bad counts, and
status 6 (not the end of the interpreter) when the heap is exhausted.

Stock python3 only: ctypes and unittest, no numpy.
"""

import ctypes
import math
import os
import subprocess
import sys
import threading
import unittest

ENV_VAR = "VORN_PARAMETERIZATION_LIBRARY"

SENTINEL = -12345.0
MSG_FILL = b"\x7f"
MSG_CAP = 257  # 256 characters + NUL always receive a message whole

c_double_p = ctypes.POINTER(ctypes.c_double)
c_int_p = ctypes.POINTER(ctypes.c_int)


# The prototypes of vorn_parameterization.h: name -> (result, arguments).
SIGNATURES = {
    "vorn_a2": (ctypes.c_double, [c_double_p, ctypes.c_int]),
    "vorn_z_shift": (ctypes.c_double, [c_double_p, ctypes.c_int]),
    "vorn_compute_rho_profile": (ctypes.c_int, [
        c_double_p, ctypes.c_int, ctypes.c_int,
        c_double_p, c_double_p, c_double_p,
        ctypes.c_int, ctypes.c_char_p]),
    "vorn_compute_radius_and_derivative_at_thetas": (ctypes.c_int, [
        c_double_p, ctypes.c_int, c_double_p, ctypes.c_int,
        c_double_p, c_double_p, ctypes.c_double]),
    "vorn_compute_shape": (ctypes.c_int, [
        c_double_p, ctypes.c_int, ctypes.c_int,
        c_double_p, c_double_p, c_double_p,
        ctypes.c_int, ctypes.c_char_p]),
    "vorn_compute_neck": (ctypes.c_int, [
        c_double_p, ctypes.c_int, c_double_p, c_double_p, c_int_p]),
    "vorn_compute_radius_grid": (ctypes.c_int, [
        c_double_p, ctypes.c_int, ctypes.c_int, c_double_p, c_double_p,
        ctypes.c_int, ctypes.c_char_p]),
    "vorn_library_version": (ctypes.c_int, [c_int_p, c_int_p, c_int_p]),
}

ENERGY_DOUBLES_HEAD = (
    "b_surface b_coulomb b_curvature e_surface_sphere e_coulomb_sphere "
    "e_curvature_sphere e_surface e_coulomb e_curvature e_deformation "
    "mass_number r0_fm radius_fm q20 q30 q40 beta2 beta3 beta4").split()
ENERGY_DOUBLES_TAIL = "a_heavy a_light z_heavy z_light r12_fm r_neck_fm z_neck_fm".split()


class Energy(ctypes.Structure):
    """vorn_energy_t, field by field as the C header declares it."""
    _fields_ = ([(name, ctypes.c_double) for name in ENERGY_DOUBLES_HEAD]
                + [("neck_found", ctypes.c_int), ("heavy_side", ctypes.c_int)]
                + [(name, ctypes.c_double) for name in ENERGY_DOUBLES_TAIL])


SIGNATURES["vorn_compute_energy"] = (ctypes.c_int, [
    c_double_p, ctypes.c_int, ctypes.c_double, ctypes.c_double, ctypes.c_int,
    ctypes.c_double, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p])
SIGNATURES["vorn_compute_inertia"] = (ctypes.c_int, [
    c_double_p, ctypes.c_int, c_int_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
    c_double_p, c_double_p, ctypes.c_int, ctypes.c_char_p])
LSD, MS = 0, 1
LSD_R0, MS_R0 = 1.21725, 1.2249


def load_library():
    path = os.environ.get(ENV_VAR)
    if not path:
        raise unittest.SkipTest(ENV_VAR + " is not set")
    lib = ctypes.CDLL(path)

    for name, (restype, argtypes) in SIGNATURES.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = restype
    return lib


LIB = None


def setUpModule():
    global LIB
    LIB = load_library()


def doubles(values):
    arr = (ctypes.c_double * len(values))(*values)
    return arr


def sentinels(n):
    return doubles([SENTINEL] * n)


def msg_buffer(size=MSG_CAP):
    # create_string_buffer(init, size) copies init and NUL-fills the rest;
    # fill every byte with the marker instead.
    return ctypes.create_string_buffer(MSG_FILL * size, size)


def message_of(buf):
    """Text up to the first NUL (ASCII)."""
    raw = buf.raw
    return raw[:raw.index(b"\0")].decode("ascii")


class Helpers(unittest.TestCase):
    def assertMessage(self, buf, text):
        """buf holds `text`, a NUL, and the marker in every later byte."""
        raw = buf.raw
        expected = text.encode("ascii") + b"\0"
        self.assertEqual(raw[:len(expected)], expected)
        self.assertEqual(raw[len(expected):], MSG_FILL * (len(raw) - len(expected)))

    def assertUntouchedMessage(self, buf):
        self.assertEqual(buf.raw, MSG_FILL * len(buf.raw))

    def assertAllEqual(self, arr, start, stop, value):
        self.assertEqual(list(arr[start:stop]), [value] * (stop - start))


class CoefficientEntries(Helpers):
    def test_sphere(self):
        p = doubles([1.0])
        self.assertEqual(LIB.vorn_a2(p, 1), 0.0)
        self.assertEqual(LIB.vorn_z_shift(p, 1), 0.0)

    def test_empty_vector_with_null(self):
        self.assertEqual(LIB.vorn_a2(None, 0), 0.0)
        self.assertEqual(LIB.vorn_z_shift(None, 0), 0.0)
        self.assertEqual(LIB.vorn_a2(None, -5), 0.0)
        self.assertEqual(LIB.vorn_z_shift(None, -5), 0.0)

    def test_a2_values(self):
        self.assertEqual(LIB.vorn_a2(doubles([1.5, 0.0, 0.75]), 3), 0.25)
        self.assertAlmostEqual(
            LIB.vorn_a2(doubles([1.5, 0.0, 0.75, 0.0, 0.5]), 5), 0.15, delta=1e-15)
        self.assertEqual(LIB.vorn_a2(doubles([1.0, 0.0, 1e-31]), 3), 0.0)

    def test_z_shift_values(self):
        k = 0.477464829275686
        self.assertEqual(LIB.vorn_z_shift(doubles([1.0, 0.25]), 2), 0.25 * k)
        self.assertEqual(LIB.vorn_z_shift(doubles([2.0, 0.1]), 2), (2.0 * k) * 0.1)
        self.assertEqual(LIB.vorn_z_shift(doubles([0.0, 0.25]), 2), 0.0)
        self.assertEqual(LIB.vorn_z_shift(doubles([-1.0, 0.25]), 2), 0.0)

    def test_count_limits_reads(self):
        # Only n_params values are read: the rest of the array is ignored.
        p = doubles([1.5, 0.0, 0.75, 0.0, 0.5])
        self.assertEqual(LIB.vorn_a2(p, 3), 0.25)
        self.assertEqual(LIB.vorn_a2(p, 2), 0.0)


class RhoProfileEntry(Helpers):
    def call(self, params, n_params, n_z, size, msg_len=MSG_CAP, msg=True):
        z, rho, drho = sentinels(size), sentinels(size), sentinels(size)
        buf = msg_buffer() if msg else None
        st = LIB.vorn_compute_rho_profile(
            doubles(params) if params is not None else None, n_params, n_z,
            z, rho, drho, msg_len, buf)
        return st, z, rho, drho, buf

    def test_sphere_three_points(self):
        st, z, rho, drho, buf = self.call([1.0], 1, 3, 5)
        self.assertEqual(st, 0)
        self.assertEqual(list(z[:3]), [-1.0, 0.0, 1.0])
        self.assertEqual(list(rho[:3]), [0.0, 1.0, 0.0])
        for v in drho[:3]:
            self.assertEqual(abs(v), 0.0)
        for arr in (z, rho, drho):
            self.assertAllEqual(arr, 3, 5, SENTINEL)
        self.assertMessage(buf, "")

    def test_prolate(self):
        st, z, rho, drho, buf = self.call([2.0], 1, 5, 5)
        self.assertEqual(st, 0)
        self.assertEqual(z[0], -2.0)
        self.assertAlmostEqual(z[4], 2.0, delta=1e-15)
        self.assertAlmostEqual(rho[2], math.sqrt(0.5), delta=1e-15)

    def test_n_z_one(self):
        st, z, rho, drho, buf = self.call([1.0], 1, 1, 3)
        self.assertEqual(st, 5)
        self.assertMessage(buf, "n_z must be >= 2")
        for arr in (z, rho, drho):
            self.assertEqual(arr[0], 0.0)
            self.assertAllEqual(arr, 1, 3, SENTINEL)

    def test_n_z_zero_and_negative_untouched(self):
        for n_z in (0, -1, -100):
            st, z, rho, drho, buf = self.call([1.0], 1, n_z, 3)
            self.assertEqual(st, 5)
            self.assertMessage(buf, "n_z must be >= 2")
            for arr in (z, rho, drho):
                self.assertAllEqual(arr, 0, 3, SENTINEL)

    def test_null_arrays_zero_count(self):
        buf = msg_buffer()
        st = LIB.vorn_compute_rho_profile(doubles([1.0]), 1, 0, None, None, None, MSG_CAP, buf)
        self.assertEqual(st, 5)
        self.assertMessage(buf, "n_z must be >= 2")

    def test_null_msg_zero_len(self):
        st = LIB.vorn_compute_rho_profile(doubles([1.0]), 1, 1, sentinels(1), sentinels(1),
                                          sentinels(1), 0, None)
        self.assertEqual(st, 5)
        z = sentinels(3)
        st = LIB.vorn_compute_rho_profile(doubles([1.0]), 1, 3, z, sentinels(3), sentinels(3),
                                          0, None)
        self.assertEqual(st, 0)
        self.assertEqual(list(z), [-1.0, 0.0, 1.0])

    def test_negative_msg_len_untouched(self):
        buf = msg_buffer(16)
        st = LIB.vorn_compute_rho_profile(doubles([1.0]), 1, 1, sentinels(1), sentinels(1),
                                          sentinels(1), -4, buf)
        self.assertEqual(st, 5)
        self.assertUntouchedMessage(buf)

    def test_message_cut(self):
        for msg_len, text in ((9, "n_z must"), (10, "n_z must "), (1, ""), (2, "n"),
                              (17, "n_z must be >= 2"), (18, "n_z must be >= 2")):
            buf = msg_buffer(32)
            st = LIB.vorn_compute_rho_profile(doubles([1.0]), 1, 1, sentinels(1), sentinels(1),
                                              sentinels(1), msg_len, buf)
            self.assertEqual(st, 5)
            self.assertMessage(buf, text)

    def test_count_checked_before_params(self):
        st, z, rho, drho, buf = self.call(None, 0, 1, 2)
        self.assertEqual(st, 5)
        self.assertMessage(buf, "n_z must be >= 2")

    def test_empty_params(self):
        st, z, rho, drho, buf = self.call(None, 0, 5, 6)
        self.assertEqual(st, 3)
        self.assertMessage(buf, "Empty parameter array")
        for arr in (z, rho, drho):
            self.assertAllEqual(arr, 0, 5, 0.0)
            self.assertEqual(arr[5], SENTINEL)

    def test_bad_elongation(self):
        st, z, rho, drho, buf = self.call([1e-10], 1, 3, 3)
        self.assertEqual(st, 3)
        self.assertMessage(buf, "Elongation c must be positive")
        for arr in (z, rho, drho):
            self.assertAllEqual(arr, 0, 3, 0.0)
        st, z, rho, drho, buf = self.call([2e-10], 1, 3, 3)
        self.assertEqual(st, 0)


class RadiusAtThetasEntry(Helpers):
    def call(self, params, thetas, z_shift, size):
        r, dr = sentinels(size), sentinels(size)
        st = LIB.vorn_compute_radius_and_derivative_at_thetas(
            doubles(params), len(params), doubles(thetas), len(thetas), r, dr, z_shift)
        return st, r, dr

    def test_unit_sphere(self):
        thetas = [0.0, 0.3, math.pi / 2, 2.0, math.pi]
        st, r, dr = self.call([1.0], thetas, 0.0, 7)
        self.assertEqual(st, 0)
        for i in range(5):
            self.assertAlmostEqual(r[i], 1.0, delta=1e-12)
            self.assertAlmostEqual(dr[i], 0.0, delta=1e-9)
        self.assertAllEqual(r, 5, 7, SENTINEL)
        self.assertAllEqual(dr, 5, 7, SENTINEL)

    def test_prolate_spheroid(self):
        st, r, dr = self.call([2.0], [0.0, math.pi / 2, math.pi, 0.7], 0.0, 4)
        self.assertEqual(st, 0)
        self.assertEqual(r[0], 2.0)
        self.assertAlmostEqual(r[1], 1.0 / math.sqrt(2.0), delta=1e-12)
        self.assertEqual(r[2], 2.0)
        expected = 1.0 / math.sqrt(2.0 * math.sin(0.7) ** 2 + math.cos(0.7) ** 2 / 4.0)
        self.assertAlmostEqual(r[3], expected, delta=1e-12)
        self.assertEqual(dr[0], 0.0)
        self.assertEqual(dr[2], 0.0)

    def test_z_shift_by_value(self):
        st, r, dr = self.call([2.0], [0.0, math.pi], -3.0, 2)
        self.assertEqual(st, 0)
        self.assertEqual(r[0], -1.0)  # z_shift + c, with its sign
        self.assertEqual(r[1], 5.0)   # |z_shift - c|

    def test_zero_and_negative_count(self):
        for n in (0, -1):
            r, dr = sentinels(3), sentinels(3)
            st = LIB.vorn_compute_radius_and_derivative_at_thetas(
                doubles([1.0]), 1, doubles([0.5]), n, r, dr, 0.0)
            self.assertEqual(st, 5)
            self.assertAllEqual(r, 0, 3, SENTINEL)
            self.assertAllEqual(dr, 0, 3, SENTINEL)
        st = LIB.vorn_compute_radius_and_derivative_at_thetas(None, 0, None, 0, None, None, 0.0)
        self.assertEqual(st, 5)

    def test_unusable_params(self):
        r, dr = sentinels(3), sentinels(3)
        st = LIB.vorn_compute_radius_and_derivative_at_thetas(
            None, 0, doubles([0.1, 0.2]), 2, r, dr, 0.0)
        self.assertEqual(st, 0)
        self.assertEqual(list(r[:2]), [1.0, 1.0])
        self.assertEqual(list(dr[:2]), [0.0, 0.0])
        self.assertEqual(r[2], SENTINEL)
        st, r, dr = self.call([1e-10], [0.1], 0.0, 1)
        self.assertEqual((st, r[0], dr[0]), (0, 1.0, 0.0))


class ShapeEntry(Helpers):
    def call(self, params, n_rho_grid, msg_len=MSG_CAP, buf=None):
        zs, r0, rpi = ctypes.c_double(SENTINEL), ctypes.c_double(SENTINEL), ctypes.c_double(SENTINEL)
        if buf is None and msg_len > 0:
            buf = msg_buffer()
        p = doubles(params) if params else None
        st = LIB.vorn_compute_shape(p, len(params), n_rho_grid, ctypes.byref(zs),
                                    ctypes.byref(r0), ctypes.byref(rpi), msg_len, buf)
        return st, zs.value, r0.value, rpi.value, buf

    def test_sphere(self):
        st, zs, r0, rpi, buf = self.call([1.0], 101)
        self.assertEqual(st, 0)
        self.assertMessage(buf, "")
        self.assertEqual(zs, 0.0)
        self.assertEqual(r0, 1.0)
        self.assertEqual(rpi, 1.0)

    def test_tip_distances(self):
        params = [1.5, 0.1, 0.2]
        st, zs, r0, rpi, buf = self.call(params, 201)
        self.assertEqual(st, 0)
        self.assertEqual(r0, zs + 1.5)
        self.assertEqual(rpi, abs(zs - 1.5))
        self.assertAlmostEqual(r0 + rpi, 3.0, delta=1e-12)

    def test_bad_count(self):
        for n in (1, 0, -7):
            st, zs, r0, rpi, buf = self.call([1.0], n)
            self.assertEqual(st, 5)
            self.assertMessage(buf, "n_rho_grid must be >= 2")
            self.assertEqual((zs, r0, rpi), (0.0, 0.0, 0.0))
        st, zs, r0, rpi, buf = self.call([1.0], 1, msg_len=11)
        self.assertMessage(buf, "n_rho_grid")
        st, zs, r0, rpi, buf = self.call([1.0], 1, msg_len=1)
        self.assertMessage(buf, "")

    def test_null_msg(self):
        st, zs, r0, rpi, buf = self.call([1.0], 1, msg_len=0)
        self.assertEqual(st, 5)
        self.assertIsNone(buf)
        st, zs, r0, rpi, buf = self.call([1.0], 51, msg_len=0)
        self.assertEqual(st, 0)
        self.assertEqual(r0, 1.0)

    def test_empty_params(self):
        st, zs, r0, rpi, buf = self.call([], 11)
        self.assertEqual(st, 3)
        self.assertMessage(buf, "Empty parameter array")
        self.assertEqual((zs, r0, rpi), (0.0, 0.0, 0.0))

    def test_elongation_message(self):
        st, zs, r0, rpi, buf = self.call([0.0], 11)
        self.assertEqual(st, 3)
        self.assertMessage(buf, "Elongation c must be positive, got:   0.0000E+00")
        st, zs, r0, rpi, buf = self.call([-2.0], 11)
        self.assertMessage(buf, "Elongation c must be positive, got:  -2.0000E+00")

    def test_beak_and_invalid(self):
        # a4 = 1.5 makes f(0) = 1 - 0.5 - 1.5 < 0: with only the two tips in
        # the grid the beak scan decides (4); with interior points rho <= 0
        # is found first (1).
        st, zs, r0, rpi, buf = self.call([1.0, 0.0, 1.5], 2)
        self.assertEqual(st, 4)
        self.assertTrue(message_of(buf).startswith(
            "Shape too close to beak singularity: f_min = "), message_of(buf))
        self.assertEqual((zs, r0, rpi), (0.0, 0.0, 0.0))
        st, zs, r0, rpi, buf = self.call([1.0, 0.0, 1.5], 101)
        self.assertEqual(st, 1)
        self.assertTrue(message_of(buf).startswith("Invalid shape: rho <= 0 at z ="),
                        message_of(buf))
        self.assertEqual((zs, r0, rpi), (0.0, 0.0, 0.0))


class NeckEntry(Helpers):
    def call(self, params, n_params=None):
        zn, rn, found = ctypes.c_double(SENTINEL), ctypes.c_double(SENTINEL), ctypes.c_int(-7)
        p = doubles(params) if params else None
        st = LIB.vorn_compute_neck(p, len(params) if n_params is None else n_params,
                                   ctypes.byref(zn), ctypes.byref(rn), ctypes.byref(found))
        return st, zn.value, rn.value, found.value

    def test_two_bulges(self):
        st, zn, rn, found = self.call([2.0, 0.0, 0.6])
        self.assertEqual(st, 0)
        self.assertEqual(found, 1)
        self.assertAlmostEqual(zn, 0.0, delta=1e-12)
        self.assertAlmostEqual(rn, math.sqrt(0.1), delta=1e-12)

    def test_sphere_no_neck(self):
        self.assertEqual(self.call([1.0]), (0, 0.0, 0.0, 0))

    def test_unusable_params(self):
        self.assertEqual(self.call([]), (3, 0.0, 0.0, 0))
        self.assertEqual(self.call([1.0], n_params=-2), (3, 0.0, 0.0, 0))
        self.assertEqual(self.call([1e-10]), (3, 0.0, 0.0, 0))
        self.assertEqual(self.call([2e-10])[0], 0)


class RadiusGridEntry(Helpers):
    def call(self, params, n_grid, size, msg_len=MSG_CAP):
        r = sentinels(size) if size > 0 else None
        zs = ctypes.c_double(SENTINEL)
        buf = msg_buffer() if msg_len > 0 else None
        p = doubles(params) if params else None
        st = LIB.vorn_compute_radius_grid(p, len(params), n_grid, r, ctypes.byref(zs),
                                          msg_len, buf)
        return st, r, zs.value, buf

    def test_unit_sphere(self):
        st, r, zs, buf = self.call([1.0], 5, 7)
        self.assertEqual(st, 0)
        self.assertMessage(buf, "")
        self.assertEqual(zs, 0.0)
        self.assertEqual(r[0], 1.0)
        self.assertEqual(r[4], 1.0)
        for i in range(5):
            self.assertAlmostEqual(r[i], 1.0, delta=1e-12)
        self.assertAllEqual(r, 5, 7, SENTINEL)

    def test_ends_are_tip_distances(self):
        params = [1.5, 0.1, 0.2]
        st, r, zs, buf = self.call(params, 41, 41)
        self.assertEqual(st, 0)
        self.assertEqual(r[0], zs + 1.5)
        self.assertEqual(r[40], abs(zs - 1.5))
        # the shift agrees with the shape entry on the same z grid size
        zs2 = ctypes.c_double()
        r0, rpi = ctypes.c_double(), ctypes.c_double()
        st2 = LIB.vorn_compute_shape(doubles(params), 3, 41, ctypes.byref(zs2),
                                     ctypes.byref(r0), ctypes.byref(rpi), 0, None)
        self.assertEqual(st2, 0)
        self.assertEqual(zs2.value, zs)
        # and the radii agree with the angle entry at that shift
        thetas = [i * (math.pi / 40) for i in range(41)]
        rr, dr = sentinels(41), sentinels(41)
        LIB.vorn_compute_radius_and_derivative_at_thetas(
            doubles(params), 3, doubles(thetas), 41, rr, dr, zs)
        for i in range(1, 40):
            self.assertAlmostEqual(r[i], rr[i], delta=1e-12)

    def test_two_points(self):
        st, r, zs, buf = self.call([1.0], 2, 3)
        self.assertEqual(st, 0)
        self.assertEqual(list(r[:2]), [1.0, 1.0])
        self.assertEqual(r[2], SENTINEL)

    def test_bad_count(self):
        st, r, zs, buf = self.call([1.0], 1, 3)
        self.assertEqual(st, 5)
        self.assertMessage(buf, "n_grid must be >= 2")
        self.assertEqual(r[0], 0.0)
        self.assertAllEqual(r, 1, 3, SENTINEL)
        self.assertEqual(zs, 0.0)
        for n in (0, -3):
            st, r, zs, buf = self.call([1.0], n, 3)
            self.assertEqual(st, 5)
            self.assertAllEqual(r, 0, 3, SENTINEL)
            self.assertEqual(zs, 0.0)

    def test_bad_count_null_everything(self):
        zs = ctypes.c_double(SENTINEL)
        st = LIB.vorn_compute_radius_grid(None, 0, 0, None, ctypes.byref(zs), 0, None)
        self.assertEqual(st, 5)
        self.assertEqual(zs.value, 0.0)

    def test_empty_params(self):
        st, r, zs, buf = self.call([], 4, 5)
        self.assertEqual(st, 3)
        self.assertMessage(buf, "Empty parameter array")
        self.assertAllEqual(r, 0, 4, 0.0)
        self.assertEqual(r[4], SENTINEL)
        self.assertEqual(zs, 0.0)

    def test_pipeline_failure_zeroes(self):
        st, r, zs, buf = self.call([1.0, 0.0, 1.5], 5, 5)
        self.assertIn(st, (1, 4))
        self.assertAllEqual(r, 0, 5, 0.0)
        self.assertEqual(zs, 0.0)
        self.assertNotEqual(message_of(buf), "")


class LibraryVersion(unittest.TestCase):
    def test_matches_the_shared_object_name(self):
        # The build names the file libvorn_parameterization.so.MAJOR.MINOR.PATCH
        # from the project version: the entry must report that version.
        parts = [ctypes.c_int(-1) for _ in range(3)]
        self.assertEqual(LIB.vorn_library_version(*(ctypes.byref(p) for p in parts)), 0)
        version = ".".join(str(p.value) for p in parts)
        real_name = os.path.basename(os.path.realpath(os.environ[ENV_VAR]))
        if ".so." not in real_name:
            self.skipTest("library file carries no version: " + real_name)
        self.assertEqual(real_name.split(".so.", 1)[1], version)

    def test_null_parts_are_skipped(self):
        self.assertEqual(LIB.vorn_library_version(None, None, None), 0)
        minor = ctypes.c_int(-1)
        self.assertEqual(LIB.vorn_library_version(None, ctypes.byref(minor), None), 0)
        self.assertGreaterEqual(minor.value, 0)


class EnergyEntry(Helpers):
    def call(self, params, z=92.0, n=144.0, model=LSD, r0=LSD_R0, pad=64):
        # The struct sits in a larger buffer of marker bytes: the entry must
        # write exactly sizeof(vorn_energy_t) bytes, the ctypes layout's size.
        size = ctypes.sizeof(Energy)
        raw = ctypes.create_string_buffer(b"\x5a" * (size + pad), size + pad)
        buf = msg_buffer()
        status = LIB.vorn_compute_energy(doubles(params), len(params), z, n, model, r0,
                                         ctypes.addressof(raw), MSG_CAP, buf)
        self.assertEqual(raw.raw[size:], b"\x5a" * pad)
        return status, Energy.from_buffer_copy(raw.raw[:size]), buf

    def test_sphere_has_no_deformation_energy(self):
        status, e, buf = self.call([1.0])
        self.assertEqual(status, 0)
        self.assertMessage(buf, "")
        self.assertEqual((e.b_surface, e.b_coulomb, e.b_curvature, e.e_deformation),
                         (1.0, 1.0, 1.0, 0.0))
        self.assertEqual(e.mass_number, 236.0)
        self.assertAlmostEqual(e.radius_fm, LSD_R0 * 236 ** (1 / 3), places=13)

    def test_fields_land_where_the_header_puts_them(self):
        status, e, _ = self.call([1.6, 0.05, 0.25, 0.02, 0.05], model=MS, r0=MS_R0)
        self.assertEqual(status, 0)
        self.assertEqual(e.e_curvature_sphere, 0.0)
        self.assertEqual(e.r0_fm, MS_R0)
        self.assertAlmostEqual(e.e_deformation, e.e_surface + e.e_coulomb, places=12)
        self.assertEqual(e.neck_found, 1)
        self.assertIn(e.heavy_side, (-1, 1))
        self.assertAlmostEqual(e.a_heavy + e.a_light, 236.0, places=9)
        self.assertGreater(e.a_heavy, e.a_light)
        self.assertGreater(e.q20, 0.0)
        self.assertGreater(e.r12_fm, 0.0)

    def test_unusable_nucleus_is_status_3_with_zeros(self):
        for z, n, r0, text in [
                (math.nan, 144.0, LSD_R0, "Proton number Z must be finite and positive, got:          NaN"),
                (92.0, 0.0, LSD_R0, "Neutron number N must be finite and positive, got:   0.0000E+00"),
                (92.0, 144.0, -1.0, "Radius constant r0 must be finite and positive, got:  -1.0000E+00")]:
            status, e, buf = self.call([1.2], z=z, n=n, r0=r0)
            self.assertEqual(status, 3)
            self.assertMessage(buf, text)
            self.assertEqual(bytes(e), b"\0" * ctypes.sizeof(Energy))

    def test_invalid_shape_keeps_the_validation_status(self):
        status, e, buf = self.call([1.0, 0.0, -0.3])
        self.assertEqual(status, 4)
        self.assertTrue(message_of(buf).startswith("Shape too close to beak singularity"))
        self.assertEqual(bytes(e), b"\0" * ctypes.sizeof(Energy))


class InertiaEntry(Helpers):
    def call(self, params, coordinates, mass_number=236.0, r0=LSD_R0, count=None, extra=3):
        # Both arrays carry marker values past the n x n the entry may write.
        n = len(coordinates) if count is None else count
        size = max(n, 0) ** 2
        m, h = sentinels(size + extra), sentinels(size + extra)
        buf = msg_buffer()
        coords = (ctypes.c_int * max(len(coordinates), 1))(*coordinates)
        status = LIB.vorn_compute_inertia(doubles(params), len(params), coords, n,
                                          mass_number, r0, m, h, MSG_CAP, buf)
        self.assertEqual(list(m[size:]), [SENTINEL] * extra)
        self.assertEqual(list(h[size:]), [SENTINEL] * extra)
        return status, list(m[:size]), list(h[:size]), buf

    def test_spheroid_closed_form(self):
        for c in (0.6, 1.0, 2.5):
            status, m, h, buf = self.call([c], [0])
            self.assertEqual(status, 0)
            self.assertMessage(buf, "")
            self.assertAlmostEqual(m[0], 0.2 * (1 + 1 / (2 * c ** 3)), places=14)
            radius = LSD_R0 * 236 ** (1 / 3)
            self.assertAlmostEqual(h[0] / m[0], 236 * 931.49410242 * radius ** 2 / 197.3269804 ** 2,
                                   places=9)

    def test_row_major_and_symmetric(self):
        status, m, _, _ = self.call([1.6, 0.1, 0.3], [0, 1, 2])
        self.assertEqual(status, 0)
        for i in range(3):
            for j in range(3):
                self.assertEqual(m[3 * i + j], m[3 * j + i])
        # a3 against c and a4 changes sign in the mirror image, c against a4 does not.
        _, mirrored, _, _ = self.call([1.6, -0.1, 0.3], [0, 1, 2])
        self.assertAlmostEqual(mirrored[1], -m[1], places=13)
        self.assertAlmostEqual(mirrored[5], -m[5], places=13)
        self.assertAlmostEqual(mirrored[2], m[2], places=13)

    def test_statuses_and_zeroing(self):
        status, m, h, buf = self.call([1.5], [0], count=0)
        self.assertEqual(status, 5)
        self.assertMessage(buf, "n_coordinates must be >= 1")
        for params, coordinates, kwargs, code in [
                ([1.5, 0.0, 0.2], [0, 5], {}, 3),
                ([1.5], [0], {"mass_number": math.inf}, 3),
                ([1.5], [0], {"r0": 1e-9}, 3),
                ([1.0, 0.0, -0.3], [0], {}, 4)]:
            status, m, h, buf = self.call(params, coordinates, **kwargs)
            self.assertEqual(status, code)
            self.assertNotEqual(message_of(buf), "")
            self.assertEqual(m + h, [0.0] * (2 * len(coordinates) ** 2))


class Concurrency(unittest.TestCase):
    def test_threads_agree(self):
        # ctypes releases the GIL around foreign calls, so these really run
        # concurrently in the library.
        params = doubles([1.5, 0.1, 0.2])
        ref = sentinels(64)
        zs_ref = ctypes.c_double()
        self.assertEqual(LIB.vorn_compute_radius_grid(params, 3, 64, ref, ctypes.byref(zs_ref),
                                                      0, None), 0)
        errors = []

        def worker():
            for _ in range(20):
                r = sentinels(64)
                zs = ctypes.c_double()
                buf = msg_buffer()
                st = LIB.vorn_compute_radius_grid(params, 3, 64, r, ctypes.byref(zs),
                                                  MSG_CAP, buf)
                if st != 0 or list(r) != list(ref) or zs.value != zs_ref.value:
                    errors.append((st, zs.value))

        threads = [threading.Thread(target=worker) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])


# Run in a child interpreter: the address space is limited to the current
# use plus 512 MiB, so that copying INT32_MAX doubles (16 GiB) fails.
HEAP_CHILD = r"""
import ctypes, math, resource, sys
lib = ctypes.CDLL(sys.argv[1])
with open("/proc/self/maps") as maps:
    if "san.so" in maps.read():
        # A sanitizer runtime reserves more address space than any limit
        # leaves room for, and its allocator decides what a failure does.
        print("no-limit")
        sys.exit(0)
with open("/proc/self/statm") as statm:
    used = int(statm.read().split()[0]) * resource.getpagesize()
try:
    resource.setrlimit(resource.RLIMIT_AS, (used + (512 << 20), used + (512 << 20)))
except (ValueError, OSError):
    print("no-limit")
    sys.exit(0)
dp = ctypes.POINTER(ctypes.c_double)
lib.vorn_a2.restype = ctypes.c_double
lib.vorn_a2.argtypes = [dp, ctypes.c_int]
lib.vorn_compute_radius_grid.argtypes = [dp, ctypes.c_int, ctypes.c_int, dp, dp,
                                         ctypes.c_int, ctypes.c_char_p]
params = (ctypes.c_double * 4)(1.0, 0.1, 0.2, 0.3)
r = (ctypes.c_double * 5)(*[7.0] * 5)
shift = ctypes.c_double(7.0)
msg = ctypes.create_string_buffer(257)
status = lib.vorn_compute_radius_grid(params, 2147483647, 5, r, ctypes.byref(shift), 257, msg)
print(status, math.isnan(lib.vorn_a2(params, 2147483647)), list(r) + [shift.value] == [0.0] * 6)
print(msg.value.decode())
"""


class HeapExhaustion(unittest.TestCase):
    def test_status_6_with_the_diagnostic_and_zeros(self):
        path = os.environ[ENV_VAR]
        done = subprocess.run([sys.executable, "-c", HEAP_CHILD, path],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        if done.stdout.strip() == "no-limit":
            self.skipTest("the address space cannot be limited here")
        first, message = done.stdout.splitlines()[:2]
        self.assertEqual(first, "6 True True")
        self.assertRegex(message, r"^vorn_parameterization: out of memory: 17179869176 bytes "
                                  r"requested at \S+\.(cpp|hpp):\d+ in ")


if __name__ == "__main__":
    unittest.main(verbosity=2)
