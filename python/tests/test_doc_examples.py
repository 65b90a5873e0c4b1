"""The Python examples of the documentation run as written.

Every ```python block of README.md, python/README.md and docs/*.md runs, the
blocks of one document in order in one namespace (a later block may use a
name an earlier one defined), in a scratch directory that holds the files
the examples open: pes.h5, pes.csv and pes.jsonl, written by the vorn tool
with the grid docs/scan.md describes, and u236.csv, the liquid-drop scan of
docs/tutorial.md.  An HTML comment on the line before a
block changes that:

    <!-- example: needs h5py, matplotlib -->   run only where these import
    <!-- example: not run (a reason) -->       never run (say why)

Skipped without numpy and xarray (most examples use them) and without the
tool (VORN_TOOL).
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import vorn_parameterization as vp

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
TOOL = os.environ.get("VORN_TOOL")
# The scan docs/scan.md writes and reads: --grid c=1.0:2.6:33 --grid
# a4=-0.1:0.5:25 --set a3=0.05, in each format.
FIXTURE_GRID = ["--grid", "c=1.0:2.6:33", "--grid", "a4=-0.1:0.5:25", "--set", "a3=0.05"]
# The scan docs/tutorial.md writes in its section 3 and its Python reads back.
TUTORIAL_SCAN = ["--grid", "c=0.8:2.6:91", "--grid", "a4=-0.2:0.6:41", "--set", "a3=0",
                 "--outputs", "status,energy,units", "--protons", "92", "--neutrons", "144"]
FIXTURES = {"pes.h5": ["-f", "hdf5", *FIXTURE_GRID], "pes.csv": ["-f", "csv", *FIXTURE_GRID],
            "pes.jsonl": ["-f", "jsonl", *FIXTURE_GRID], "u236.csv": ["-f", "csv", *TUTORIAL_SCAN]}
MARKER = re.compile(r"^<!--\s*example:\s*(needs|not run)\b\s*(.*?)\s*-->$")
FENCE = re.compile(r"^```(\w*)\s*$")

# Runs the blocks given as JSON [(label, code, modules)] in one namespace;
# a block whose modules do not import is reported and left out.
RUNNER = r"""
import importlib, json, sys, traceback
namespace = {"__name__": "__main__"}
for label, code, modules in json.load(sys.stdin):
    missing = []
    for name in modules:
        try:
            importlib.import_module(name)
        except ImportError:
            missing.append(name)
    if missing:
        print("skipped %s: needs %s" % (label, ", ".join(missing)))
        continue
    try:
        exec(compile(code, label, "exec"), namespace)
    except BaseException:
        print("FAILED %s" % label)
        traceback.print_exc(file=sys.stdout)
        sys.exit(1)
    print("ran %s" % label)
"""


def documents():
    docs = os.path.join(REPOSITORY, "docs")
    names = ["README.md", os.path.join("python", "README.md")]
    if os.path.isdir(docs):
        names += [os.path.join("docs", n) for n in sorted(os.listdir(docs)) if n.endswith(".md")]
    return [n for n in names if os.path.isfile(os.path.join(REPOSITORY, n))]


def python_blocks(text, name):
    """[(label 'file:line', code, modules needed)] of the runnable blocks,
    and [(label, reason)] of those marked not to run."""
    blocks, not_run = [], []
    lines = text.splitlines()
    i = 0
    previous = ""
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            if lines[i].strip():
                previous = lines[i].strip()
            i += 1
            continue
        start = i + 1
        end = start
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if fence.group(1) == "python":
            label = "%s:%d" % (name, start)
            marker = MARKER.match(previous)
            code = "\n".join(lines[start:end]) + "\n"
            if marker and marker.group(1) == "not run":
                not_run.append((label, marker.group(2)))
            else:
                needs = ([m.strip() for m in marker.group(2).split(",") if m.strip()]
                         if marker else [])
                blocks.append((label, code, needs))
        previous = ""
        i = end + 1
    return blocks, not_run


def setUpModule():
    try:
        import numpy  # noqa: F401
        import xarray  # noqa: F401
    except ImportError:
        raise unittest.SkipTest("numpy and xarray are not importable")
    if not os.environ.get(vp.ENV_VAR):
        raise unittest.SkipTest(vp.ENV_VAR + " is not set")
    if TOOL is None:
        raise unittest.SkipTest("VORN_TOOL (the vorn executable) is not set")


class DocumentedExamplesTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vorn-doc-examples-")
        for name, arguments in FIXTURES.items():
            subprocess.run([TOOL, "scan", *arguments, "-o", os.path.join(cls.tmp, name)],
                           check=True, capture_output=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def run_blocks(self, blocks):
        work = tempfile.mkdtemp(dir=self.tmp)
        for name in FIXTURES:
            os.symlink(os.path.join(self.tmp, name), os.path.join(work, name))
        env = dict(os.environ, MPLBACKEND="Agg",
                   PYTHONPATH=os.pathsep.join([os.path.join(REPOSITORY, "python")]
                                              + [p for p in [os.environ.get("PYTHONPATH")]
                                                 if p]))
        return subprocess.run([sys.executable, "-c", RUNNER], input=json.dumps(blocks),
                              capture_output=True, text=True, cwd=work, env=env, timeout=600)

    def test_every_python_example_runs(self):
        seen = 0
        for name in documents():
            with open(os.path.join(REPOSITORY, name), encoding="utf-8") as f:
                blocks, not_run = python_blocks(f.read(), name)
            for label, reason in not_run:
                self.assertTrue(reason, "%s: say why the example is not run" % label)
            if not blocks:
                continue
            seen += len(blocks)
            with self.subTest(name):
                done = self.run_blocks(blocks)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertGreater(seen, 0, "no Python example found")

    def test_a_failing_example_is_caught(self):
        # The harness itself: a KeyError in a block fails with its label.
        text = "```python\nimport xarray\n```\n\n```python\n{}['missing']\n```\n"
        blocks, _ = python_blocks(text, "doc.md")
        done = self.run_blocks(blocks)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("FAILED doc.md:5", done.stdout)  # the line of its fence
        self.assertIn("KeyError", done.stdout)

    def test_markers(self):
        text = ("<!-- example: not run (needs a Dask scheduler) -->\n```python\nx = 1\n```\n"
                "<!-- example: needs h5py, no_such_module -->\n```python\nx = 2\n```\n"
                "```python\nx = 3\n```\n")
        blocks, not_run = python_blocks(text, "doc.md")
        self.assertEqual(not_run, [("doc.md:2", "(needs a Dask scheduler)")])
        self.assertEqual(blocks, [("doc.md:6", "x = 2\n", ["h5py", "no_such_module"]),
                                  ("doc.md:9", "x = 3\n", [])])
        done = self.run_blocks(blocks)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("skipped doc.md:6: needs no_such_module", done.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
