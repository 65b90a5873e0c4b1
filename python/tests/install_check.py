"""Installs the package with a plain `pip install` (isolated build, offline)
into a throwaway virtual environment without setuptools or wheel, and checks
that the installed package finds and uses a library without any environment
variable, in the three situations python/README.md promises:

1. the library built by the README's command: a checkout whose
   build/release/src holds it -> the wheel bundles that library;
2. the library installed by `cmake --install` (into a scratch prefix, which
   pkg-config is pointed at while pip builds, as it finds /usr/local without
   being told) -> the wheel bundles the installed library;
3. `pip install -e` in the checkout of 1 -> the package loads the build tree's
   library.

    python3 install_check.py PATH/TO/libvorn_parameterization.so [CMAKE BUILD_DIR]

Case 2 runs when CMAKE and BUILD_DIR are given.  Exit status 0 on success, 1
on failure, 77 (reported as skipped by CTest) when no virtual environment with
pip can be made (Debian: python3-venv missing).
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)  # python/
PIP = ["-m", "pip", "--disable-pip-version-check", "--no-input"]
SONAME = "libvorn_parameterization.so.1"

# Run in the venv with the variables that would let another copy be found
# removed; argv[1] is where the package must come from, argv[2] the directory
# the library must have been loaded from.
CHECK = """
import os, sys, vorn_parameterization as vp
path = os.path.realpath(vp.library_path())
print(path)
assert os.path.dirname(path) == os.path.realpath(sys.argv[2]), (path, sys.argv[2])
assert vp.__file__.startswith(sys.argv[1]), (vp.__file__, sys.argv[1])
n = vp.neck([2.0, 0.0, 0.6])
assert n.found and abs(n.r_neck - 0.1 ** 0.5) < 1e-12, n
o = vp.observables([2.0, 0.0, 0.6])
assert o.neck_found and abs(o.fraction_left - 0.5) < 1e-12, o
s = vp.scan([[1.0], [], [1.5, 0.1, 0.2]], outputs=("shape", "neck"), threads=2)
assert list(s.status) == [0, 3, 0], s.status
print("installed package OK", vp.__version__, vp.library_version())
"""


def run(cmd, **kw):
    print("+", " ".join("<check>" if c == CHECK else c for c in cmd), flush=True)
    p = subprocess.run(cmd, capture_output=True, text=True, **kw)
    out = (p.stdout[-3000:] + p.stderr[-3000:]).strip()
    if out:
        print(out, flush=True)
    return p


def copy_sources(destination):
    shutil.copytree(SOURCE, destination, ignore=shutil.ignore_patterns(
        "__pycache__", "*.egg-info", "build", "tests", "*.so", "*.so.*"))


def make_venv(tmp, env):
    """A venv with pip and without setuptools/wheel; its python, or None."""
    venv = os.path.join(tmp, "venv")
    if run([sys.executable, "-m", "venv", venv]).returncode:
        return None
    py = os.path.join(venv, "bin", "python")
    # Whatever ensurepip put in besides pip goes: the build must not need it.
    if run([py] + PIP + ["uninstall", "-y", "setuptools", "wheel"], env=env).returncode:
        raise RuntimeError("cannot clear the virtual environment")
    p = run([py, "-c", "import pkgutil; "
             "print(sorted({'setuptools', 'wheel'} & {m.name for m in pkgutil.iter_modules()}))"],
            env=env)
    if p.stdout.strip() != "[]":
        raise RuntimeError("setuptools or wheel is still importable in the venv")
    return py


def install_and_check(py, env, what, args, location, libdir, build_env=None, cwd=None):
    """pip install `args`, check the package, uninstall; True on success."""
    p = run([py] + PIP + ["install", "--no-index", "--no-deps"] + args,
            env=build_env or env, cwd=cwd)
    if p.returncode:
        print("FAIL: %s failed" % what)
        return False
    p = run([py, "-c", CHECK, location, libdir], env=env, cwd=cwd)
    if p.returncode:
        print("FAIL: the package from %s does not work" % what)
        return False
    run([py] + PIP + ["uninstall", "-y", "vorn_parameterization"], env=env, cwd=cwd)
    return True


def main():
    if len(sys.argv) not in (2, 4):
        print(__doc__)
        return 2
    library = os.path.realpath(sys.argv[1])
    cmake, build_dir = (sys.argv[2], sys.argv[3]) if len(sys.argv) == 4 else (None, None)
    tmp = tempfile.mkdtemp(prefix="vorn-install-")
    try:
        env = {k: v for k, v in os.environ.items()
               if k not in ("VORN_PARAMETERIZATION_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH",
                            "PKG_CONFIG_PATH")
               and not k.startswith("PIP_")}
        # No pip configuration either (find-links, extra indexes): nothing to fetch
        # from anywhere is the point.
        env["PIP_CONFIG_FILE"] = os.devnull
        # pkg-config must not find a copy installed elsewhere on the machine.
        env["PKG_CONFIG_LIBDIR"] = os.path.join(tmp, "no-pkgconfig")
        try:
            py = make_venv(tmp, env)
        except RuntimeError as exc:
            print("FAIL:", exc)
            return 1
        if py is None:
            print("SKIP: cannot create a virtual environment with pip")
            return SKIP
        site = run([py, "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                   env=env).stdout.strip()
        bundled = os.path.join(site, "vorn_parameterization")

        # 1. A checkout built by the README's command.
        checkout = os.path.join(tmp, "checkout")
        copy_sources(os.path.join(checkout, "python"))
        tree = os.path.join(checkout, "build", "release", "src")
        os.makedirs(tree)
        shutil.copy(library, os.path.join(tree, SONAME))
        src = os.path.join(checkout, "python")
        if not install_and_check(py, env, "pip install (build tree)", [src], site, bundled,
                                 cwd=tmp):
            return 1

        # 3. Editable, in that checkout: the build tree's library itself.
        if not install_and_check(py, env, "pip install -e (build tree)", ["-e", src], src, tree,
                                 cwd=tmp):
            return 1

        # 2. `cmake --install` into a prefix, sources without a build tree.
        if cmake:
            prefix = os.path.join(tmp, "prefix")
            if run([cmake, "--install", build_dir, "--prefix", prefix]).returncode:
                print("FAIL: cmake --install failed")
                return 1
            pcs = [os.path.join(d, "pkgconfig") for d in (
                os.path.join(prefix, "lib"), os.path.join(prefix, "lib64"))]
            loose = os.path.join(tmp, "loose")
            copy_sources(loose)
            build_env = dict(env, PKG_CONFIG_LIBDIR=os.pathsep.join(pcs))
            if not install_and_check(py, env, "pip install (cmake --install prefix)", [loose],
                                     site, bundled, build_env=build_env, cwd=tmp):
                return 1
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
