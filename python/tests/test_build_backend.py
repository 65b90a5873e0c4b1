"""Tests of the in-tree build backend (python/_build_backend): the wheel, the
sdist, the editable wheel and the metadata they carry.

The backend runs on a copy of the python/ tree, so that a library can be put
next to the package without touching the sources.  Installing with pip is
tested by install_check.py (the python_package_install CTest test).
"""

import base64
import csv
import hashlib
import io
import os
import shutil
import sys
import sysconfig
import tarfile
import tempfile
import types
import unittest
import zipfile

import vorn_parameterization as vp

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # python/
# What the wheel must hold of the package: its modules and the typing marker.
PACKAGE_FILES = sorted(["vorn_parameterization/py.typed"] + [
    "vorn_parameterization/" + name
    for name in os.listdir(os.path.join(SOURCE, "vorn_parameterization"))
    if name.endswith(".py")])
DIST_INFO = "vorn_parameterization-%s.dist-info" % vp.__version__

import tomllib
from unittest import mock


def load_backend(root):
    """Import root/_build_backend/vorn_build_backend.py as a fresh module."""
    path = os.path.join(root, "_build_backend", "vorn_build_backend.py")
    module = types.ModuleType("vorn_build_backend_under_test")
    module.__file__ = path
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(
        b"=").decode()


def parse_headers(text):
    """(list of (key, value), body) of an email-style metadata file."""
    head, _, body = text.partition("\n\n")
    return [tuple(line.split(": ", 1)) for line in head.splitlines()], body


class BackendTests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vorn-backend-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.root = os.path.join(self.tmp, "python")
        shutil.copytree(SOURCE, self.root, ignore=shutil.ignore_patterns(
            "*.so", "*.so.*", "*.egg-info", "build"))
        # Stray files that must stay out of every archive.
        cache = os.path.join(self.root, "vorn_parameterization", "__pycache__")
        os.makedirs(cache, exist_ok=True)
        with open(os.path.join(cache, "_core.cpython-311.pyc"), "wb") as f:
            f.write(b"\0")
        self.backend = load_backend(self.root)
        # Copies installed on this machine stay out of the wheels built here.
        self.backend.installed_library_dirs = lambda: []
        self.out = os.path.join(self.tmp, "out")

    def add_library(self):
        """A fake library next to the package, and the linker name as a symlink to it."""
        pkg = os.path.join(self.root, "vorn_parameterization")
        with open(os.path.join(pkg, "libvorn_parameterization.so.1"), "wb") as f:
            f.write(b"\x7fELF not really")
        os.symlink("libvorn_parameterization.so.1",
                   os.path.join(pkg, "libvorn_parameterization.so"))

    def check_wheel(self, path):
        """Check RECORD against the archive; return {name: bytes}."""
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip())
            files = {name: z.read(name) for name in z.namelist()}
        self.assertEqual(len(files), len(set(files)))
        rows = list(csv.reader(io.StringIO(files[DIST_INFO + "/RECORD"].decode())))
        self.assertEqual(sorted(r[0] for r in rows), sorted(files))
        for name, digest, size in rows:
            if name == DIST_INFO + "/RECORD":
                self.assertEqual((digest, size), ("", ""))
            else:
                self.assertEqual(digest, record_hash(files[name]), name)
                self.assertEqual(int(size), len(files[name]), name)
        return files

    def wheel_headers(self, files):
        return parse_headers(files[DIST_INFO + "/WHEEL"].decode())[0]

    def test_requires_nothing(self):
        for hook in ("get_requires_for_build_wheel", "get_requires_for_build_sdist",
                     "get_requires_for_build_editable"):
            self.assertEqual(getattr(self.backend, hook)(), [], hook)
            self.assertEqual(getattr(self.backend, hook)({"x": "y"}), [], hook)

    def test_pure_wheel(self):
        name = self.backend.build_wheel(self.out)
        self.assertEqual(name, "vorn_parameterization-%s-py3-none-any.whl" % vp.__version__)
        self.assertEqual(os.listdir(self.out), [name])
        files = self.check_wheel(os.path.join(self.out, name))
        self.assertEqual(sorted(files), sorted(PACKAGE_FILES + [
            DIST_INFO + "/METADATA", DIST_INFO + "/WHEEL", DIST_INFO + "/RECORD"]))
        for rel in PACKAGE_FILES:
            with open(os.path.join(self.root, rel), "rb") as f:
                self.assertEqual(files[rel], f.read(), rel)
        self.assertEqual(self.wheel_headers(files), [
            ("Wheel-Version", "1.0"), ("Generator", self.backend.GENERATOR),
            ("Root-Is-Purelib", "true"), ("Tag", "py3-none-any")])

    def test_wheel_with_library(self):
        self.add_library()
        name = self.backend.build_wheel(self.out)
        platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
        self.assertEqual(name, "vorn_parameterization-%s-py3-none-%s.whl"
                         % (vp.__version__, platform))
        files = self.check_wheel(os.path.join(self.out, name))
        for lib in ("libvorn_parameterization.so.1", "libvorn_parameterization.so"):
            self.assertEqual(files["vorn_parameterization/" + lib], b"\x7fELF not really")
        # Machine code: platform-specific, installed into platlib.
        self.assertEqual(self.wheel_headers(files), [
            ("Wheel-Version", "1.0"), ("Generator", self.backend.GENERATOR),
            ("Root-Is-Purelib", "false"), ("Tag", "py3-none-" + platform)])
        meta = os.path.join(self.tmp, "meta")
        self.backend.prepare_metadata_for_build_wheel(meta)
        with open(os.path.join(meta, DIST_INFO, "WHEEL"), "rb") as f:
            self.assertEqual(f.read(), files[DIST_INFO + "/WHEEL"])

    def test_wheel_bundles_the_build_tree_or_an_installed_library(self):
        platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
        tree = os.path.join(self.tmp, "build", "release", "src")
        installed = os.path.join(self.tmp, "prefix", "lib")
        for directory, content in ((installed, b"\x7fELF installed"), (tree, b"\x7fELF tree")):
            os.makedirs(directory)
            with open(os.path.join(directory, "libvorn_parameterization.so.1.0.0"), "wb") as f:
                f.write(content)
            os.symlink("libvorn_parameterization.so.1.0.0",
                       os.path.join(directory, "libvorn_parameterization.so.1"))
        self.backend.installed_library_dirs = lambda: [installed]
        # The build tree of the checkout comes first, then the installed copy,
        # and an explicit config setting before both.
        for settings, content in ((None, b"\x7fELF tree"),
                                  ({"library": os.path.join(installed,
                                                            "libvorn_parameterization.so.1")},
                                   b"\x7fELF installed")):
            shutil.rmtree(self.out, ignore_errors=True)
            name = self.backend.build_wheel(self.out, settings)
            self.assertTrue(name.endswith("-py3-none-%s.whl" % platform), name)
            files = self.check_wheel(os.path.join(self.out, name))
            self.assertEqual(files["vorn_parameterization/libvorn_parameterization.so.1"], content)
        shutil.rmtree(tree)
        shutil.rmtree(self.out)
        files = self.check_wheel(os.path.join(self.out, self.backend.build_wheel(self.out)))
        self.assertEqual(files["vorn_parameterization/libvorn_parameterization.so.1"],
                         b"\x7fELF installed")
        with self.assertRaises(FileNotFoundError):
            self.backend.build_wheel(self.out, {"library": os.path.join(self.tmp, "nothing.so")})

    def test_metadata(self):
        name = self.backend.build_wheel(self.out)
        files = self.check_wheel(os.path.join(self.out, name))
        text = files[DIST_INFO + "/METADATA"].decode()
        headers, body = parse_headers(text)
        self.assertEqual(headers[0], ("Metadata-Version", "2.1"))
        expected = [
            ("Name", "vorn_parameterization"), ("Version", vp.__version__),
            ("Requires-Python", ">=3.8"), ("Provides-Extra", "numpy"),
            ("Requires-Dist", 'numpy; extra == "numpy"'),
            ("Description-Content-Type", "text/markdown"),
            ("Classifier", "Programming Language :: Python :: 3"),
        ]
        for header in expected:
            self.assertIn(header, headers)
        self.assertTrue(dict(headers)["Summary"].startswith("ctypes bindings"))
        with open(os.path.join(self.root, "README.md"), encoding="utf-8") as f:
            self.assertEqual(body, f.read())
        # prepare_metadata_for_build_wheel gives the same files as the wheel.
        meta = os.path.join(self.tmp, "meta")
        os.mkdir(meta)
        self.assertEqual(self.backend.prepare_metadata_for_build_wheel(meta), DIST_INFO)
        for part in ("METADATA", "WHEEL"):
            with open(os.path.join(meta, DIST_INFO, part), "rb") as f:
                self.assertEqual(f.read(), files[DIST_INFO + "/" + part], part)

    def test_requirements_with_markers(self):
        self.assertEqual(self.backend._with_extra("numpy>=1.20", "fast"),
                         'numpy>=1.20; extra == "fast"')
        self.assertEqual(self.backend._with_extra('numpy; python_version < "3.12"', "fast"),
                         'numpy; (python_version < "3.12") and extra == "fast"')

    def test_reproducible(self):
        self.add_library()
        first = [self.backend.build_wheel(self.out), self.backend.build_sdist(self.out)]
        data = {}
        for n in first:
            with open(os.path.join(self.out, n), "rb") as f:
                data[n] = f.read()
        again = os.path.join(self.tmp, "again")
        second = [self.backend.build_wheel(again), self.backend.build_sdist(again)]
        self.assertEqual(first, second)
        for n in second:
            with open(os.path.join(again, n), "rb") as f:
                self.assertEqual(f.read(), data[n], n)

    def test_sdist(self):
        self.add_library()  # a bundled binary is not a source: left out
        name = self.backend.build_sdist(self.out)
        base = "vorn_parameterization-" + vp.__version__
        self.assertEqual(name, base + ".tar.gz")
        with tarfile.open(os.path.join(self.out, name)) as tar:
            members = {m.name: m for m in tar.getmembers()}
            contents = {n: tar.extractfile(m).read() for n, m in members.items()}
        names = sorted(n[len(base) + 1:] for n in members)
        self.assertTrue(all(n.startswith(base + "/") for n in members))
        for rel in ["PKG-INFO", "pyproject.toml", "README.md",
                    "_build_backend/vorn_build_backend.py"] + PACKAGE_FILES:
            self.assertIn(rel, names)
        self.assertFalse([n for n in names if ".so" in n or "__pycache__" in n], names)
        self.assertTrue(all(m.isfile() and m.mode == 0o644 for m in members.values()))
        wheel = self.check_wheel(os.path.join(self.out, self.backend.build_wheel(self.out)))
        self.assertEqual(contents[base + "/PKG-INFO"], wheel[DIST_INFO + "/METADATA"])

    def test_wheel_from_unpacked_sdist(self):
        # pip builds wheels from an unpacked sdist: that tree must be complete.
        name = self.backend.build_sdist(self.out)
        unpacked = os.path.join(self.tmp, "unpacked")
        with tarfile.open(os.path.join(self.out, name)) as tar:
            safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
            tar.extractall(unpacked, **safe)
        root = os.path.join(unpacked, name[:-len(".tar.gz")])
        backend = load_backend(root)
        wheel = backend.build_wheel(os.path.join(self.tmp, "w2"))
        files = self.check_wheel(os.path.join(self.tmp, "w2", wheel))
        self.assertEqual(sorted(n for n in files if not n.startswith(DIST_INFO)), PACKAGE_FILES)

    def test_editable(self):
        name = self.backend.build_editable(self.out)
        files = self.check_wheel(os.path.join(self.out, name))
        pth = "__editable__.vorn_parameterization.pth"
        self.assertEqual(sorted(files), sorted([pth, DIST_INFO + "/METADATA",
                                                DIST_INFO + "/WHEEL", DIST_INFO + "/RECORD"]))
        self.assertEqual(files[pth].decode().splitlines(), [self.root])
        self.assertIn(("Tag", "py3-none-any"), self.wheel_headers(files))
        meta = os.path.join(self.tmp, "meta")
        self.assertEqual(self.backend.prepare_metadata_for_build_editable(meta), DIST_INFO)

    def test_licence(self):
        text = b"BSD 3-Clause License\n\nCopyright ...\n"
        with open(os.path.join(self.tmp, "LICENSE"), "wb") as f:  # the repository's root
            f.write(text)
        files = self.check_wheel(os.path.join(self.out, self.backend.build_wheel(self.out)))
        self.assertEqual(files[DIST_INFO + "/LICENSE"], text)
        headers = parse_headers(files[DIST_INFO + "/METADATA"].decode())[0]
        self.assertIn(("License", "BSD-3-Clause"), headers)
        self.assertIn(("License-File", "LICENSE"), headers)
        self.assertIn(("Classifier", "License :: OSI Approved :: BSD License"), headers)
        name = self.backend.build_sdist(self.out)
        base = name[:-len(".tar.gz")]
        with tarfile.open(os.path.join(self.out, name)) as tar:
            self.assertEqual(tar.extractfile(base + "/LICENSE").read(), text)
            safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
            tar.extractall(os.path.join(self.tmp, "unpacked"), **safe)
        # A wheel built from the sdist carries the same licence.
        os.unlink(os.path.join(self.tmp, "LICENSE"))
        backend = load_backend(os.path.join(self.tmp, "unpacked", base))
        again = os.path.join(self.tmp, "w2")
        files = self.check_wheel(os.path.join(again, backend.build_wheel(again)))
        self.assertEqual(files[DIST_INFO + "/LICENSE"], text)

    def test_pyproject_is_read_with_tomllib(self):
        with mock.patch.dict(sys.modules, {"tomllib": None}):
            with self.assertRaisesRegex(RuntimeError, "needs Python 3.11 or later"):
                self.backend.build_wheel(self.out)

    def test_pyproject_declares_the_backend(self):
        with open(os.path.join(SOURCE, "pyproject.toml"), encoding="utf-8") as f:
            data = tomllib.loads(f.read())
        self.assertEqual(data["build-system"], {
            "requires": [], "build-backend": "vorn_build_backend",
            "backend-path": ["_build_backend"]})
        self.assertEqual(data["project"]["version"], vp.__version__)


if __name__ == "__main__":
    unittest.main(verbosity=2)
