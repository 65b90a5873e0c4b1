"""Installs the package with pip into a throwaway virtual environment, offline,
with a copy of the built library next to the package, and checks that the
installed package finds and uses that copy.

    python3 install_check.py PATH/TO/libvorn_parameterization.so

Exit status 0 on success, 1 on failure, 77 (reported as skipped by CTest) when
the interpreter lacks what an offline setuptools build needs: setuptools >= 61
and, for setuptools older than 70.1, the wheel package (taken from Debian's
python3-wheel-whl in /usr/share/python-wheels when the interpreter lacks it).
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)  # python/


def run(cmd, **kw):
    print("+", " ".join(cmd), flush=True)
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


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

        venv = os.path.join(tmp, "venv")
        p = run([sys.executable, "-m", "venv", "--system-site-packages", venv])
        if p.returncode:
            print(p.stdout, p.stderr)
            print("SKIP: cannot create a virtual environment")
            return SKIP
        py = os.path.join(venv, "bin", "python")

        probe = ("import setuptools, importlib.util as u; "
                 "v = tuple(int(x) for x in setuptools.__version__.split('.')[:2]); "
                 "print(int(v >= (61, 0)), int(v >= (70, 1) or u.find_spec('wheel') is not None))")
        p = run([py, "-c", probe])
        if p.returncode:
            print("SKIP: setuptools is not installed:", p.stderr.strip())
            return SKIP
        has_setuptools, has_wheel = (x == "1" for x in p.stdout.split())
        if not has_setuptools:
            print("SKIP: setuptools older than 61")
            return SKIP
        if not has_wheel:
            wheels = sorted(glob.glob("/usr/share/python-wheels/wheel-*.whl"))
            if not wheels:
                print("SKIP: the wheel package is missing (Debian: python3-wheel-whl)")
                return SKIP
            p = run([py, "-m", "pip", "install", "--no-index", "--no-deps", wheels[-1]])
            if p.returncode:
                print(p.stdout, p.stderr)
                print("SKIP: cannot install", wheels[-1])
                return SKIP

        p = run([py, "-m", "pip", "install", "--no-index", "--no-deps", "--no-build-isolation",
                 src])
        print(p.stdout[-2000:], p.stderr[-4000:])
        if p.returncode:
            print("FAIL: pip install --no-build-isolation failed")
            return 1

        env = {k: v for k, v in os.environ.items()
               if k not in ("VORN_PARAMETERIZATION_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
        check = ("import os, vorn_parameterization as vp; "
                 "path = vp.library_path(); print(path); "
                 "assert os.path.dirname(path) == os.path.dirname(vp.__file__), path; "
                 "assert 'site-packages' in path, path; "
                 "n = vp.neck([2.0, 0.0, 0.6]); assert n.found and abs(n.r_neck - 0.1 ** 0.5) < 1e-12, n; "
                 "print('installed package OK', vp.__version__)")
        p = run([py, "-c", check], env=env, cwd=tmp)
        print(p.stdout, p.stderr)
        if p.returncode:
            print("FAIL: the installed package does not work")
            return 1
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
