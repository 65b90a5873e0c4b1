"""The shell examples of the documentation run as written.

Run by CTest as `python3 test_doc_commands.py VORN_BINARY GROUP`.

Every ```sh block of README.md, python/README.md and docs/*.md runs; the
blocks of one document run in order in one bash process (a later block may use
a file or a variable an earlier one made), in a scratch directory that stands
for the repository root: `include`, `examples` and `python` link to the
repository's, `build/release` to the build tree of VORN_BINARY, `vorn` on the
PATH is VORN_BINARY and `B` names its build tree, as the README's quick starts
assume. The files the docs take as given (FIXTURES) are written there first.

Each command (a line with its `\\` continuations) must exit with 0. A command
whose comment states `exit N` must exit with N, or, when it ends in `echo $?`,
print N as its last line (`vorn shape 3 0 0.748; echo $?   # ...: exit 12`).

An HTML comment on the line before a block changes that; the markers are
those of python/tests/test_doc_examples.py:

    <!-- example: not run (a reason) -->   never run: a build, an install, a
                                           cluster job, a timing (say why)
    <!-- example: needs hdf5, png -->      run only where every need is met:
        hdf5, png, mpi    vorn was built with HDF5, librsvg, MPI (VORN_WITH_*)
        fortran           the Fortran binding was built (B/bindings/fortran)
        any other name    a program of that name is on the PATH; in a
                          sanitizer build (VORN_SANITIZED=1) the compilers and
                          python3 count as absent, since what they build or
                          load lacks the sanitizer's runtime
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

VORN = None
HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
# What the scratch directory links from the repository.
LINKED_SOURCES = ("include", "examples", "python")
# Inputs the docs use without writing them: docs/scan.md's shapes.csv.
FIXTURES = {"shapes.csv": "c,a3,a4\n1.5,0,0.1\n2.0,0.05,0.3\n2.2,0.1,0.35\n3,0,0.748\n"}
# Features of the build, by the name a `needs` marker uses.
BUILD_FEATURES = {"hdf5": "VORN_WITH_HDF5", "png": "VORN_WITH_PNG", "mpi": "VORN_WITH_MPI"}
# Programs whose products cannot run against a sanitizer build.
UNSANITIZED_PROGRAMS = {"cc", "c++", "gcc", "g++", "gfortran", "python3"}
MARKER = re.compile(r"^<!--\s*example:\s*(needs|not run)\b\s*(.*?)\s*-->$")
FENCE = re.compile(r"^```(\w*)\s*$")
SHELL_LANGUAGES = {"sh", "bash", "shell"}
STATED_EXIT = re.compile(r"\bexit (\d+)\b")
ECHO_STATUS = re.compile(r";\s*echo \$\?\s*$")
# Whole block runs: the documents' scans are small, and a hung command fails.
DOCUMENT_TIMEOUT_SECONDS = 240


def documents():
    docs = os.path.join(REPOSITORY, "docs")
    names = ["README.md", os.path.join("python", "README.md")]
    names += [os.path.join("docs", n) for n in sorted(os.listdir(docs)) if n.endswith(".md")]
    return [n for n in names if os.path.isfile(os.path.join(REPOSITORY, n))]


def shell_blocks(text, name):
    """[(label 'file:line', [(line, command)], needs)] of the runnable shell
    blocks and [(label, reason)] of those marked not to run."""
    blocks, not_run = [], []
    lines = text.splitlines()
    i, previous = 0, ""
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            if lines[i].strip():
                previous = lines[i].strip()
            i += 1
            continue
        start = end = i + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        if fence.group(1) in SHELL_LANGUAGES:
            label = "%s:%d" % (name, start)
            marker = MARKER.match(previous)
            if marker and marker.group(1) == "not run":
                not_run.append((label, marker.group(2)))
            else:
                needs = ([m.strip() for m in marker.group(2).split(",") if m.strip()]
                         if marker else [])
                blocks.append((label, commands(lines[start:end], start), needs))
        previous = ""
        i = end + 1
    return blocks, not_run


def commands(lines, first_line):
    """The block's commands: (1-based line, text), continuation lines joined,
    blank and comment-only lines left out."""
    out, pending, at = [], "", 0
    for k, line in enumerate(lines):
        if not pending:
            at = first_line + k + 1
            if not line.strip() or line.lstrip().startswith("#"):
                continue
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        out.append((at, pending + line))
        pending = ""
    if pending:
        out.append((at, pending))
    return out


def split_comment(command):
    """(code, comment) of a command line: the comment starts at a # after a
    blank, outside quotes."""
    quote = None
    for k, ch in enumerate(command):
        if quote:
            quote = None if ch == quote else quote
        elif ch in "'\"":
            quote = ch
        elif ch == "#" and (k == 0 or command[k - 1] in " \t"):
            return command[:k].rstrip(), command[k + 1:]
    return command.rstrip(), ""


def expectation(command):
    """(exit status the shell must see, status the command must print or None)."""
    code, comment = split_comment(command)
    stated = STATED_EXIT.search(comment)
    stated = int(stated.group(1)) if stated else None
    if ECHO_STATUS.search(code):
        return 0, 0 if stated is None else stated
    return (0 if stated is None else stated), None


def missing_needs(needs, build_tree):
    sanitized = os.environ.get("VORN_SANITIZED") == "1"
    missing = []
    for need in needs:
        if need in BUILD_FEATURES:
            met = os.environ.get(BUILD_FEATURES[need]) == "1"
        elif need == "fortran":
            met = os.path.isdir(os.path.join(build_tree, "bindings", "fortran", "modules"))
        else:
            met = shutil.which(need) is not None and not (sanitized and need in UNSANITIZED_PROGRAMS)
        if not met:
            missing.append(need)
    return missing


def script(blocks, results):
    """One bash script running every command in order, each command's output
    and status into files of the directory `results`; it stops at the first
    command whose status differs from the one expected."""
    parts = ["exec </dev/null"]
    step = 0
    for _label, block, _needs in blocks:
        for _line, command in block:
            status, _printed = expectation(command)
            out = os.path.join(results, "%d" % step)
            parts.append("{ %s\n} >'%s.out' 2>'%s.err'; s=$?; echo $s >'%s.rc'; [ $s -eq %d ] || exit 99"
                         % (command, out, out, out, status))
            step += 1
    return "\n".join(parts) + "\n"


class DocumentRun:
    """The blocks of one document run in a scratch repository root."""

    def __init__(self, blocks, work, build_tree):
        self.blocks, self.work, self.build_tree = blocks, work, build_tree

    def prepare(self):
        for name in LINKED_SOURCES:
            os.symlink(os.path.join(REPOSITORY, name), os.path.join(self.work, name))
        os.makedirs(os.path.join(self.work, "build"))
        os.symlink(self.build_tree, os.path.join(self.work, "build", "release"))
        bin_dir = os.path.join(self.work, ".bin")
        os.makedirs(bin_dir)
        os.symlink(VORN, os.path.join(bin_dir, "vorn"))
        for name, content in FIXTURES.items():
            with open(os.path.join(self.work, name), "w") as f:
                f.write(content)
        return bin_dir

    def run(self):
        """None when every command did as expected, else the report of the first
        that did not."""
        bin_dir = self.prepare()
        results = os.path.join(self.work, ".results")
        os.makedirs(results)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                   B=self.build_tree, MPLBACKEND="Agg")
        done = subprocess.run(["bash", "-c", script(self.blocks, results)], cwd=self.work, env=env,
                              capture_output=True, text=True, timeout=DOCUMENT_TIMEOUT_SECONDS)
        step = 0
        for label, block, _needs in self.blocks:
            for line, command in block:
                report = self.check(results, step, "%s:%d" % (label.split(":")[0], line), command)
                if report:
                    return report
                step += 1
        if done.returncode != 0:
            return "the script failed (%d): %s" % (done.returncode, done.stderr)
        return None

    @staticmethod
    def check(results, step, where, command):
        base = os.path.join(results, "%d" % step)
        if not os.path.exists(base + ".rc"):
            return "%s: `%s` did not run" % (where, command)
        with open(base + ".rc") as f:
            status = int(f.read())
        with open(base + ".out", errors="replace") as f:
            out = f.read()
        with open(base + ".err", errors="replace") as f:
            err = f.read()
        want_status, want_printed = expectation(command)
        if status != want_status:
            return "%s: `%s` exited with %d, not %d\n%s" % (where, command, status, want_status, err)
        if want_printed is not None:
            printed = out.strip().splitlines()[-1:] or [""]
            if printed[0] != str(want_printed):
                return "%s: `%s` printed status %s, the doc says %d\n%s" % (
                    where, command, printed[0], want_printed, err)
        return None


def build_tree():
    # VORN_BINARY is <build tree>/tools/vorn/vorn.
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(VORN))))


def run_blocks(blocks):
    with tempfile.TemporaryDirectory(prefix="vorn-doc-commands-") as work:
        return DocumentRun(blocks, work, build_tree()).run()


class DocCommands(unittest.TestCase):
    def test_every_shell_example_runs(self):
        seen = 0
        for name in documents():
            with open(os.path.join(REPOSITORY, name), encoding="utf-8") as f:
                blocks, not_run = shell_blocks(f.read(), name)
            for label, reason in not_run:
                self.assertTrue(reason.strip("() "), "%s: say why the example is not run" % label)
            runnable = []
            for block in blocks:
                missing = missing_needs(block[2], build_tree())
                if missing:
                    print("skipped %s: needs %s" % (block[0], ", ".join(missing)), file=sys.stderr)
                else:
                    runnable.append(block)
            if not runnable:
                continue
            seen += sum(len(b[1]) for b in runnable)
            with self.subTest(name):
                report = run_blocks(runnable)
                self.assertIsNone(report, report)
        self.assertGreater(seen, 0, "no shell example found")


class DocHarness(unittest.TestCase):
    def test_markers_and_commands(self):
        text = ("<!-- example: not run (builds the project) -->\n```sh\ncmake --preset release\n```\n"
                "<!-- example: needs hdf5, no_such_program -->\n```sh\nvorn scan \\\n"
                "   --grid c=1:2:3   # three shapes\n```\n"
                "```sh\n# a comment\n\nvorn shape 3 0 0.748; echo $?   # not star-convex: exit 12\n```\n"
                "```python\nprint(1)\n```\n")
        blocks, not_run = shell_blocks(text, "doc.md")
        self.assertEqual(not_run, [("doc.md:2", "(builds the project)")])
        self.assertEqual(blocks, [
            ("doc.md:6", [(7, "vorn scan     --grid c=1:2:3   # three shapes")],
             ["hdf5", "no_such_program"]),
            ("doc.md:10", [(13, "vorn shape 3 0 0.748; echo $?   # not star-convex: exit 12")], []),
        ])
        self.assertIn("no_such_program", missing_needs(blocks[0][2], build_tree()))

    def test_stated_exit_codes(self):
        cases = [
            ("vorn neck 2 0 0.6", (0, None)),
            ("vorn shape 3 0 0.748; echo $?   # not star-convex: exit 12", (0, 12)),
            ("vorn foo   # unknown command: exit 2", (2, None)),
            ("vorn pes u.csv --exit neck   # the neck rule", (0, None)),
            ("echo '# exit 3'", (0, None)),
        ]
        for command, expected in cases:
            with self.subTest(command):
                self.assertEqual(expectation(command), expected)

    def test_the_documented_behaviour_is_checked(self):
        # A run that does what its doc says passes; one that does not is
        # reported with its line: a wrong stated status, a failing command, a
        # later block using a file an earlier one wrote.
        good = ("```sh\nvorn shape 3 0 0.748; echo $?   # exit 12\nvorn neck -f csv -o neck.csv\n```\n"
                "```sh\ntest -s neck.csv && test -s shapes.csv\n"
                "test -x $B/tools/vorn/vorn && test -d include\n```\n")
        self.assertIsNone(run_blocks(shell_blocks(good, "good.md")[0]))
        wrong_status = "```sh\nvorn shape 3 0 0.748; echo $?   # exit 13\n```\n"
        self.assertIn("good.md:2: `vorn shape 3 0 0.748; echo $?   # exit 13` printed status 12",
                      run_blocks(shell_blocks(wrong_status, "good.md")[0]))
        failing = "```sh\nvorn neck 1\nvorn profile nan\nvorn neck 2\n```\n"
        report = run_blocks(shell_blocks(failing, "bad.md")[0])
        self.assertIn("bad.md:3: `vorn profile nan` exited with 2, not 0", report)


if __name__ == "__main__":
    VORN = os.path.abspath(sys.argv.pop(1))
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
