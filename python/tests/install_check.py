"""Installs the package with a plain `pip install` (isolated build, offline)
into a throwaway virtual environment without setuptools or wheel, with a copy
of the built library next to the package, and checks that the installed
package finds and uses that copy; then the same for an editable install.

    python3 install_check.py PATH/TO/libvorn_parameterization.so

Exit status 0 on success, 1 on failure, 77 (reported as skipped by CTest) when
no virtual environment with pip can be made (Debian: python3-venv missing).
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

# Run in the venv with the variables that would let a copy other than the
# installed one be found removed.
CHECK = """
import os, sys, vorn_parameterization as vp
path = vp.library_path()
print(path)
assert os.path.dirname(path) == os.path.dirname(vp.__file__), (path, vp.__file__)
assert vp.__file__.startswith(sys.argv[1]), (vp.__file__, sys.argv[1])
n = vp.neck([2.0, 0.0, 0.6])
assert n.found and abs(n.r_neck - 0.1 ** 0.5) < 1e-12, n
o = vp.observables([2.0, 0.0, 0.6])
assert o.neck_found and abs(o.fraction_left - 0.5) < 1e-12, o
s = vp.scan([[1.0], [], [1.5, 0.1, 0.2]], outputs=("shape", "neck"), threads=2)
assert list(s.status) == [0, 3, 0], s.status
print("installed package OK", vp.__version__)
"""


def run(cmd, **kw):
    print("+", " ".join("<check>" if c == CHECK else c for c in cmd), flush=True)
    p = subprocess.run(cmd, capture_output=True, text=True, **kw)
    out = (p.stdout[-3000:] + p.stderr[-3000:]).strip()
    if out:
        print(out, flush=True)
    return p


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    library = os.path.realpath(sys.argv[1])
    tmp = tempfile.mkdtemp(prefix="vorn-install-")
    try:
        src = os.path.join(tmp, "src")
        shutil.copytree(SOURCE, src, ignore=shutil.ignore_patterns(
            "__pycache__", "*.egg-info", "build", "tests", "*.so", "*.so.*"))
        shutil.copy(library, os.path.join(src, "vorn_parameterization",
                                          "libvorn_parameterization.so.1"))

        env = {k: v for k, v in os.environ.items()
               if k not in ("VORN_PARAMETERIZATION_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")
               and not k.startswith("PIP_")}
        # No pip configuration either (find-links, extra indexes): nothing to fetch
        # from anywhere is the point.
        env["PIP_CONFIG_FILE"] = os.devnull

        venv = os.path.join(tmp, "venv")
        if run([sys.executable, "-m", "venv", venv]).returncode:
            print("SKIP: cannot create a virtual environment with pip")
            return SKIP
        py = os.path.join(venv, "bin", "python")
        # Whatever ensurepip put in besides pip goes: the build must not need it.
        p = run([py] + PIP + ["uninstall", "-y", "setuptools", "wheel"], env=env)
        if p.returncode:
            print("FAIL: cannot clear the virtual environment")
            return 1
        p = run([py, "-c", "import pkgutil; "
                 "print(sorted({'setuptools', 'wheel'} & {m.name for m in pkgutil.iter_modules()}))"],
                env=env)
        if p.stdout.strip() != "[]":
            print("FAIL: setuptools or wheel is still importable in the venv")
            return 1

        site = run([py, "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                   env=env).stdout.strip()

        steps = (
            ("pip install", ["install", "--no-index", "--no-deps", src], site),
            ("pip uninstall", ["uninstall", "-y", "vorn_parameterization"], None),
            ("pip install -e", ["install", "--no-index", "--no-deps", "-e", src], src),
        )
        for what, args, location in steps:
            p = run([py] + PIP + args, env=env, cwd=tmp)
            if p.returncode:
                print("FAIL: %s failed" % what)
                return 1
            if location is None:
                continue
            p = run([py, "-c", CHECK, location], env=env, cwd=tmp)
            if p.returncode:
                print("FAIL: the package from %s does not work" % what)
                return 1
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
