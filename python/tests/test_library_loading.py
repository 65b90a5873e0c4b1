"""Tests of the library lookup: environment variable, copy next to the package,
system loader, and the error naming all three places."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import vorn_parameterization as vp
from vorn_parameterization import _library

PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(vp.__file__)))


def built_library():
    path = os.environ.get(vp.ENV_VAR)
    if not path:
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")
    return os.path.realpath(path)


class LoaderTests(unittest.TestCase):
    def setUp(self):
        self.lib = built_library()
        self.tmp = tempfile.mkdtemp(prefix="vorn-loader-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.empty = os.path.join(self.tmp, "empty")
        os.mkdir(self.empty)

    def run_python(self, code, env_updates, unset=(vp.ENV_VAR,)):
        env = dict(os.environ)
        for k in unset:
            env.pop(k, None)
        env.update(env_updates)
        env["PYTHONPATH"] = PACKAGE_PARENT
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                              text=True, timeout=120)

    def test_environment_variable(self):
        lib = _library.load_library(env={vp.ENV_VAR: self.lib}, package_dir=self.empty)
        self.assertEqual(lib._name, self.lib)
        self.assertEqual(lib.vorn_a2.restype.__name__, "c_double")
        self.assertEqual(len(lib.vorn_compute_radius_grid.argtypes), 7)

    def test_every_entry_declared(self):
        lib = _library.load_library(env={vp.ENV_VAR: self.lib}, package_dir=self.empty)
        names = [name for name, _, _ in _library.ENTRIES]
        self.assertEqual(names, ["vorn_a2", "vorn_z_shift", "vorn_compute_rho_profile",
                                 "vorn_compute_radius_and_derivative_at_thetas",
                                 "vorn_compute_shape", "vorn_compute_neck",
                                 "vorn_compute_radius_grid", "vorn_compute_observables",
                                 "vorn_compute_energy", "vorn_compute_inertia",
                                 "vorn_library_version", "vorn_fast_compute_radius_grid",
                                 "vorn_fast_compute_shape",
                                 "vorn_fast_compute_radius_and_derivative_at_thetas",
                                 "vorn_compute_batch"])
        for name, restype, argtypes in _library.ENTRIES:
            fn = getattr(lib, name)
            self.assertIs(fn.restype, restype)
            self.assertEqual(tuple(fn.argtypes), tuple(argtypes))

    def test_bad_environment_variable_is_an_error(self):
        missing = os.path.join(self.tmp, "no-such-lib.so")
        with self.assertRaises(vp.LibraryNotFoundError) as cm:
            _library.load_library(env={vp.ENV_VAR: missing}, package_dir=self.empty)
        self.assertIn(vp.ENV_VAR, str(cm.exception))
        self.assertIn(missing, str(cm.exception))
        self.assertIsInstance(cm.exception, OSError)

    def test_wrong_library_in_environment_variable(self):
        # A loadable library without the entries is rejected, naming the symbol.
        import ctypes.util
        libm = ctypes.util.find_library("m")
        if not libm:
            self.skipTest("no libm found")
        with self.assertRaises(vp.LibraryNotFoundError) as cm:
            _library.load_library(env={vp.ENV_VAR: libm}, package_dir=self.empty)
        self.assertIn("vorn_a2", str(cm.exception))

    def test_copy_next_to_the_package(self):
        for name in ("libvorn_parameterization.so.1", "libvorn_parameterization.so",
                     "libvorn_parameterization.so.1.0.0"):
            d = os.path.join(self.tmp, "pkg-" + name)
            os.mkdir(d)
            copy = os.path.join(d, name)
            shutil.copy(self.lib, copy)
            lib = _library.load_library(env={}, package_dir=d, use_system=False)
            self.assertEqual(lib._name, copy)
            self.assertEqual(lib.vorn_a2((ctypes_doubles([1.5, 0.0, 0.75])), 3), 0.25)

    def test_nothing_found_names_three_places(self):
        with self.assertRaises(vp.LibraryNotFoundError) as cm:
            _library.load_library(env={}, package_dir=self.empty, use_system=False)
        text = str(cm.exception)
        self.assertIn(vp.ENV_VAR, text)
        self.assertIn("next to the package", text)
        self.assertIn(self.empty, text)
        self.assertIn("system loader", text)

    def test_system_loader_via_ld_library_path(self):
        libdir = os.path.join(self.tmp, "lib")
        os.mkdir(libdir)
        shutil.copy(self.lib, os.path.join(libdir, "libvorn_parameterization.so.1"))
        code = ("from vorn_parameterization import _library as L; "
                "L.BUILD_TREE_LIBRARY = %r; "
                "lib = L.load_library(package_dir=%r); print(lib._name); "
                "import vorn_parameterization as vp; "
                "L._lib = lib; print(vp.neck([2.0, 0.0, 0.6]).found)"
                % (os.path.join(self.empty, "missing.so.1"), self.empty))
        ld = libdir + os.pathsep + os.environ.get("LD_LIBRARY_PATH", "")
        proc = self.run_python(code, {"LD_LIBRARY_PATH": ld})
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout.split(), ["libvorn_parameterization.so.1", "True"])

    def test_system_loader_nothing_found(self):
        code = ("import vorn_parameterization as vp\n"
                "from vorn_parameterization import _library as L\n"
                "L.PACKAGE_DIR = %r\n"
                "L.BUILD_TREE_LIBRARY = L.PACKAGE_DIR + '/missing.so.1'\n"
                "L.DEFAULT_INSTALL_DIRS = ()\n"
                "try:\n"
                "    vp.a2([1.0])\n"
                "except vp.LibraryNotFoundError as e:\n"
                "    print(e)\n"
                "else:\n"
                "    print('LOADED', L.library_path())\n" % self.empty)
        proc = self.run_python(code, {"PKG_CONFIG_PATH": self.empty},
                               unset=(vp.ENV_VAR, "LD_LIBRARY_PATH"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        if proc.stdout.startswith("LOADED"):
            self.skipTest("libvorn_parameterization is installed system-wide: " + proc.stdout)
        for part in (vp.ENV_VAR, "next to the package", self.empty, "build tree",
                     "system loader", "installed copies", "libvorn_parameterization.so.1"):
            self.assertIn(part, proc.stdout)

    def test_build_tree_and_install_prefix(self):
        # Without the variable and without a copy in the package: the README's
        # build tree, then a `cmake --install` prefix that pkg-config knows.
        tree = os.path.join(self.tmp, "tree", "libvorn_parameterization.so.1")
        prefix = os.path.join(self.tmp, "prefix")
        os.makedirs(os.path.dirname(tree))
        os.makedirs(os.path.join(prefix, "lib", "pkgconfig"))
        shutil.copy(self.lib, tree)
        installed = os.path.join(prefix, "lib", "libvorn_parameterization.so.1")
        shutil.copy(self.lib, installed)
        with open(os.path.join(prefix, "lib", "pkgconfig", "vorn_parameterization.pc"), "w") as f:
            f.write("prefix=%s\nlibdir=${prefix}/lib\nName: vorn_parameterization\n"
                    "Description: test\nVersion: 1.0.0\nLibs: -L${libdir}\n" % prefix)
        code = ("from vorn_parameterization import _library as L\n"
                "L.BUILD_TREE_LIBRARY = %r\n"
                "print(L.load_library(package_dir=%r)._name)\n"
                "L.BUILD_TREE_LIBRARY = L.BUILD_TREE_LIBRARY + '.missing'\n"
                "print(L.load_library(package_dir=%r)._name)\n" % (tree, self.empty, self.empty))
        proc = self.run_python(code, {"PKG_CONFIG_PATH": os.path.join(prefix, "lib", "pkgconfig")},
                               unset=(vp.ENV_VAR, "LD_LIBRARY_PATH"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        first, second = proc.stdout.split()
        self.assertEqual(first, tree)
        if second == "libvorn_parameterization.so.1":
            self.skipTest("libvorn_parameterization is installed system-wide")
        self.assertEqual(second, installed)

    def test_import_does_not_load(self):
        code = ("import vorn_parameterization as vp, vorn_parameterization._library as L; "
                "print(L._lib is None)")
        proc = self.run_python(code, {vp.ENV_VAR: os.path.join(self.tmp, "missing.so")}, unset=())
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout.strip(), "True")


def ctypes_doubles(values):
    import ctypes
    return (ctypes.c_double * len(values))(*values)


if __name__ == "__main__":
    unittest.main(verbosity=2)
