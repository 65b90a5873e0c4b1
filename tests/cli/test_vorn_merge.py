"""`vorn merge`: shard outputs of one scan merge into the unsharded file byte
for byte (CSV, JSON Lines, HDF5); a set with a gap, an overlap, another scan,
an unfinished or damaged shard is refused in one line and nothing is written.

Run by CTest as `python3 test_vorn_merge.py VORN_BINARY [unittest args]`,
with VORN_WITH_HDF5=1 when vorn writes HDF5 and H5DUMP naming h5dump.
"""

import csv
import io
import json
import os
import re
import signal
import stat
import struct
import subprocess
import sys
import time
import unittest

import test_vorn_scan as base
from test_vorn_mpi import every_output
from test_vorn_scan import GRID, ScanTestCase, h5_layouts, scan, vorn

ALL_OUTPUTS = ["--outputs", "status,shape,neck,observables,radius-grid", "--n-grid", "7"]


def formats():
    return ["csv", "jsonl"] + (["hdf5"] if base.WITH_HDF5 else [])


class MergeTestCase(ScanTestCase):
    def shards(self, fmt, shards, args=GRID, prefix="s"):
        """Writes the outputs of the shards "K/N" given; returns their paths."""
        paths = []
        for shard in shards:
            path = self.path(f"{prefix}{shard.replace('/', 'of')}.{fmt}")
            self.ok(scan(*args, "--format", fmt, "--shard", shard, "--output", path))
            paths.append(path)
        return paths

    def whole(self, fmt, args=GRID):
        self.ok(scan(*args, "--format", fmt, "--output", self.path(f"whole.{fmt}")))
        return self.read(f"whole.{fmt}", "rb")


class MergeEqualsTheScan(MergeTestCase):
    def test_shards_in_any_order_merge_to_the_unsharded_file(self):
        cases = [
            ("five shards, shuffled", GRID, ["3/5", "1/5", "5/5", "2/5", "4/5"]),
            ("one shard", GRID, ["1/1"]),
            ("shards of different counts", GRID, ["1/2", "3/4", "4/4"]),
            ("empty shards", ["--grid", "c=1.5:2.5:3", "--set", "a3=0.05"], ["1/5", "2/5", "3/5", "4/5", "5/5"]),
            ("every output", [*GRID, *ALL_OUTPUTS], ["2/3", "1/3", "3/3"]),
            ("options that change values", [*GRID, *ALL_OUTPUTS, "--n-rho-grid", "150", "--mass-number", "240"],
             ["1/2", "2/2"]),
            ("every output, energy options, fast path",
             [*GRID, "--outputs", ",".join(every_output()), "--n-grid", "7", "--protons", "94", "--neutrons", "146",
              "--model", "ms", "--fast"], ["2/2", "1/2"]),
        ]
        for fmt in formats():
            for name, args, shards in cases:
                with self.subTest(fmt=fmt, case=name):
                    whole = self.whole(fmt, args)
                    paths = self.shards(fmt, shards, args, prefix=name.replace(" ", "_"))
                    self.ok(vorn("merge", *paths, "-o", self.path(f"merged.{fmt}")))
                    self.assertEqual(self.read(f"merged.{fmt}", "rb"), whole)
                    # Not private, as a file the tool creates temporarily would be.
                    self.assertEqual(os.stat(self.path(f"merged.{fmt}")).st_mode,
                                     os.stat(self.path(f"whole.{fmt}")).st_mode)

    def test_dash_is_standard_output(self):
        # Text formats merge to standard output, byte for byte the file;
        # HDF5 is refused in one line, and nothing named "-" appears.
        for fmt in ("csv", "jsonl"):
            with self.subTest(fmt=fmt):
                paths = self.shards(fmt, ["2/3", "1/3", "3/3"], prefix=fmt)
                piped = subprocess.run([base.VORN, "merge", *paths, "-o", "-"], capture_output=True, timeout=120,
                                       cwd=self.dir)
                self.assertEqual(piped.returncode, 0, piped.stderr)
                self.assertEqual(piped.stdout, self.whole(fmt))
        if base.WITH_HDF5:
            paths = self.shards("hdf5", ["1/2", "2/2"])
            refused = subprocess.run([base.VORN, "merge", *paths, "-o", "-"], capture_output=True, text=True,
                                     timeout=120, cwd=self.dir)
            self.assertEqual(refused.returncode, 2, refused.stderr)
            self.assertEqual(refused.stderr.count("\n"), 1, refused.stderr)
        self.assertFalse(os.path.exists(self.path("-")) or os.path.exists(self.path("-.lock")))

    def test_shards_of_listed_shapes(self):
        header, body = base.SHAPES_CSV.split("\n", 1)
        self.write("shapes.csv", header + "\n" + body * 5)
        args = ["--input", self.path("shapes.csv")]
        for fmt in formats():
            with self.subTest(fmt=fmt):
                whole = self.whole(fmt, args)
                self.ok(vorn("merge", *self.shards(fmt, ["2/3", "3/3", "1/3"], args), "-o", self.path("m")))
                self.assertEqual(self.read("m", "rb"), whole)

    def test_shards_with_passed_through_columns(self):
        # Text and numbers beside the shapes, an empty field among them.
        self.write("shapes.csv", 'id,c,a3,a4,e_hfb\n"U-236, first",1.5,0.1,0.2,3.5\nb,2.0,0,0.3,\n'
                                 'c,1.8,0,0.1,1.25\nd,2.2,0.1,0.35,-0.5\n')
        args = ["--input", self.path("shapes.csv")]
        for fmt in formats():
            with self.subTest(fmt=fmt):
                whole = self.whole(fmt, args)
                self.ok(vorn("merge", *self.shards(fmt, ["2/3", "3/3", "1/3"], args, prefix=fmt), "-o",
                             self.path("m")))
                self.assertEqual(self.read("m", "rb"), whole)
        if base.WITH_HDF5:
            # HDF5 keeps a numeric column's values: a number not in shortest
            # form cannot give back the definition's texts, and says so.
            self.write("long.csv", "id,c,a3,a4,e_hfb\na,1.5,0.1,0.2,3.50\nb,2.0,0,0.3,1\n")
            paths = self.shards("hdf5", ["1/2", "2/2"], ["--input", self.path("long.csv")], prefix="long")
            result = vorn("merge", *paths, "-o", self.path("long.h5"))
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("merge the CSV or JSON Lines outputs instead", result.stderr)


class MergeRefusals(MergeTestCase):
    def refused(self, paths, output=None, code=2):
        output = output or self.path("merged")
        before = sorted(os.listdir(self.dir))
        result = vorn("merge", *paths, "-o", output)
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), before, "merge left a file behind")
        return result.stderr

    def test_bad_sets_of_shards(self):
        for fmt in formats():
            s = dict(zip(["1/4", "2/4", "3/4", "4/4"], self.shards(fmt, ["1/4", "2/4", "3/4", "4/4"])))
            other = self.shards(fmt, ["3/4"], [*GRID[:-1], "a3=0.06"], prefix="other")[0]
            half = self.shards(fmt, ["2/2"])[0]
            cases = [
                ("a gap", [s["1/4"], s["2/4"], s["4/4"]], "missing"),
                ("the end missing", [s["1/4"], s["2/4"], s["3/4"]], "missing"),
                ("a shard twice", [s["1/4"], s["2/4"], s["2/4"], s["3/4"], s["4/4"]], "both shard 2/4"),
                ("an overlap", [s["1/4"], s["2/4"], s["3/4"], half], "both hold"),
                ("another scan", [s["1/4"], s["2/4"], other, s["4/4"]], "another scan"),
            ]
            for name, paths, message in cases:
                with self.subTest(fmt=fmt, case=name):
                    self.assertIn(message, self.refused(paths))

    def test_unfinished_or_damaged_shards(self):
        for fmt in ("csv", "jsonl"):
            paths = self.shards(fmt, ["1/2", "2/2"])
            with open(paths[1], "rb") as f:
                complete = f.read()
            lines = complete.splitlines(keepends=True)
            cases = [
                ("cut in a line", complete[:-5], "cut short"),
                ("lines missing", b"".join(lines[:-3]), "finish it with vorn scan --resume"),
                ("a line twice", b"".join(lines[:-1] + lines[-2:]), "damaged"),
                ("no header", b"".join(lines[:1] + lines[2:]) if fmt == "csv" else b"".join(lines[:1]) + b"x\n",
                 "header" if fmt == "csv" else "damaged"),
            ]
            for name, content, message in cases:
                with self.subTest(fmt=fmt, case=name):
                    with open(paths[1], "wb") as f:
                        f.write(content)
                    self.assertIn(message, self.refused(paths))
        if base.WITH_HDF5 and base.H5DUMP:
            # A value changed in a shard: found on the points --resume recomputes.
            paths = self.shards("hdf5", ["1/2", "2/2"], prefix="value")
            offset, size = h5_layouts(paths[0])["z_shift"]
            with open(paths[0], "r+b") as f:
                f.seek(offset)
                f.write(struct.pack("<d", 0.5))
            self.assertIn("not what this scan computes", self.refused(paths))
            paths = self.shards("hdf5", ["1/2", "2/2"])
            offset, size = h5_layouts(paths[1])["done"]
            with open(paths[1], "r+b") as f:  # an interrupted shard: its last points not done
                f.seek(offset + size - 3)
                f.write(b"\0\0\0")
            self.assertIn("finish it with vorn scan --resume", self.refused(paths))

    def test_damaged_rows_are_refused_with_file_line_and_field(self):
        # Every row is checked, not only the last: a damage in the middle of
        # a shard names its file, its line and its field.
        def csv_field(k, new):
            return lambda line: b",".join(line.split(b",")[:k] + [new] + line.split(b",")[k + 1:])

        csv_cases = [
            ("a field missing", lambda line: line.rsplit(b",", 1)[0], "fields"),
            ("a field too many", lambda line: line + b",0", "fields"),
            ("text in a number", csv_field(6, b"abc"), "field z_shift"),
            ("a NUL byte", csv_field(7, b"1.0\0"), "field r_theta_0"),
            ("invalid UTF-8", csv_field(5, b"\xff\xfe"), "field message: '\\xFF\\xFE' is not UTF-8"),
            ("index 065", lambda line: b"0" + line, "field index: '0"),
            ("an edited c", csv_field(1, b"1.6"), "field c: '1.6' is not"),
            ("a bare quote", csv_field(5, b'a"b'), "quote inside an unquoted field"),
            ("an integer status as a real", csv_field(4, b"0.0"), "field status"),
        ]
        jsonl_cases = [
            ("a renamed key", lambda line: line.replace(b'"volume":', b'"Volume":'), "field volume: missing or renamed"),
            ("a dropped key", lambda line: line[:line.index(b', "q3"')] + line[line.index(b', "q4"'):],
             "field q3: missing or renamed"),
            ("text in a number", lambda line: line.replace(b'"volume": ', b'"volume": "x', 1), "field volume"),
            ("a NUL byte", lambda line: line.replace(b'"message": ""', b'"message": "\0"'), "field message"),
            ("invalid UTF-8", lambda line: line.replace(b'"message": ""', b'"message": "\xc3"'), "not UTF-8"),
            ("index 065", lambda line: line.replace(b'{"index": ', b'{"index": 0'), "field index"),
            ("an edited c", lambda line: line.replace(b'"c": ', b'"c": 9', 1), "field c"),
            ("a key added", lambda line: line[:-1] + b', "extra": 1}', "follows the last field"),
            ("a flag as a number", lambda line: line.replace(b'"neck_found": false', b'"neck_found": 0').replace(b'"neck_found": true', b'"neck_found": 1'),
             "field neck_found"),
        ]
        for fmt, cases in (("csv", csv_cases), ("jsonl", jsonl_cases)):
            paths = self.shards(fmt, ["1/2", "2/2"], prefix=fmt)
            with open(paths[1], "rb") as f:
                lines = f.read().split(b"\n")
            row = 5 if fmt == "csv" else 4  # the fourth data line of the shard
            for name, damage, message in cases:
                with self.subTest(fmt=fmt, case=name):
                    damaged = lines[:row] + [damage(lines[row])] + lines[row + 1:]
                    with open(paths[1], "wb") as f:
                        f.write(b"\n".join(damaged))
                    stderr = self.refused(paths)
                    self.assertIn(f"{paths[1]} line {row + 1}", stderr)
                    self.assertIn(message, stderr)
            with open(paths[1], "wb") as f:
                f.write(b"\n".join(lines))
            self.ok(vorn("merge", *paths, "-o", self.path(f"good.{fmt}")))

    def test_sampled_rows_are_recomputed_as_resume_does(self):
        # A value edited into another well-formed number passes the field
        # checks; on the rows --resume recomputes (the first, the last and
        # 14 between) it is caught, naming the field.
        for fmt in ("csv", "jsonl"):
            with self.subTest(fmt=fmt):
                paths = self.shards(fmt, ["1/2", "2/2"], prefix=f"edit{fmt}")
                with open(paths[1], "rb") as f:
                    lines = f.read().split(b"\n")
                last = lines[-2]
                if fmt == "csv":
                    fields = next(csv.reader([last.decode()]))
                    fields[6] = "0.5"
                    out = io.StringIO()
                    csv.writer(out, lineterminator="\n").writerow(fields)
                    edited = out.getvalue().rstrip("\n").encode()
                else:
                    edited = re.sub(rb'"z_shift": [^,]*', b'"z_shift": 0.5', last)
                with open(paths[1], "wb") as f:
                    f.write(b"\n".join(lines[:-2] + [edited, b""]))
                stderr = self.refused(paths)
                self.assertIn(f"{paths[1]} line {len(lines) - 1}, field z_shift: not what this scan computes", stderr)
                # To standard output too, before any row is written.
                piped = subprocess.run([base.VORN, "merge", *paths, "-o", "-"], capture_output=True, timeout=120)
                self.assertEqual((piped.returncode, piped.stdout), (2, b""), piped.stderr)

    def test_damaged_radius_grids_are_refused(self):
        paths = self.shards("jsonl", ["1/2", "2/2"], [*GRID, *ALL_OUTPUTS], prefix="radii")
        with open(paths[1], "rb") as f:
            lines = f.read().split(b"\n")
        cases = [("a radius as text", lambda r: r.replace(b'"r": [', b'"r": ["x", ', 1), "field r: value 0"),
                 ("a radius missing", lambda r: r[:r.rindex(b", ")] + b"]}", "field r"),
                 ("a radius too many", lambda r: r[:-2] + b", 1]}", "field r")]
        for name, damage, message in cases:
            with self.subTest(case=name):
                with open(paths[1], "wb") as f:
                    f.write(b"\n".join(lines[:3] + [damage(lines[3])] + lines[4:]))
                self.assertIn(message, self.refused(paths))

    def test_random_damage_is_refused_or_harmless(self):
        # Bytes changed, dropped or doubled anywhere in a row: merge either
        # refuses in one line (exit 2) or the row is still one the tool
        # writes (another value of a number or a message: values are not
        # recomputed), which readers take; never another exit code or a crash.
        import random
        rng = random.Random(18)
        for fmt in ("csv", "jsonl"):
            paths = self.shards(fmt, ["1/2", "2/2"], [*GRID, *ALL_OUTPUTS], prefix=f"random{fmt}")
            with open(paths[1], "rb") as f:
                lines = f.read().split(b"\n")
            for trial in range(60):
                row = rng.randrange(2 if fmt == "csv" else 1, len(lines) - 1)
                line = bytearray(lines[row])
                at = rng.randrange(len(line))
                kind = trial % 3
                if kind == 0:
                    line[at] = rng.choice(b'0123456789.,:"[]{} -enaxX\\\x00\xff')
                elif kind == 1:
                    del line[at]
                else:
                    line[at:at] = line[at:at + rng.randrange(1, 8)]
                with open(paths[1], "wb") as f:
                    f.write(b"\n".join(lines[:row] + [bytes(line)] + lines[row + 1:]))
                result = vorn("merge", *paths, "-o", self.path("merged"))
                with self.subTest(fmt=fmt, trial=trial):
                    self.assertIn(result.returncode, (0, 2), result.stderr)
                    self.assertEqual(result.stderr.count("\n"), 1 if result.returncode else 0, result.stderr)
                    if result.returncode == 0 and fmt == "jsonl":
                        self.assertEqual(list(json.loads(bytes(line))), list(json.loads(lines[row])))
                    elif result.returncode == 0:
                        fields = list(csv.reader([bytes(line).decode()]))[0]
                        self.assertEqual(len(fields), len(list(csv.reader([lines[row].decode()]))[0]))

    def test_edited_shapes_of_a_listed_scan_are_refused(self):
        self.write("shapes.csv", base.SHAPES_CSV)
        args = ["--input", self.path("shapes.csv")]
        for fmt in ("csv", "jsonl"):
            with self.subTest(fmt=fmt):
                paths = self.shards(fmt, ["1/2", "2/2"], args, prefix=fmt)
                with open(paths[0], "rb") as f:
                    text = f.read()
                with open(paths[0], "wb") as f:
                    f.write(text.replace(b"2.2", b"2.3", 1) if fmt == "csv" else text.replace(b'"c": 2.2', b'"c": 2.3'))
                self.assertIn("a parameter column was edited", self.refused(paths))

    def test_files_that_do_not_go_together(self):
        csv_paths = self.shards("csv", ["1/2", "2/2"])
        jsonl_paths = self.shards("jsonl", ["1/2", "2/2"])
        self.write("notes.txt", "c,a3\n1,2\n")
        self.assertIn("one format", self.refused([csv_paths[0], jsonl_paths[1]]))
        self.assertIn("no output of vorn scan", self.refused([csv_paths[0], self.path("notes.txt")]))
        self.assertIn("one of the shards", self.refused(csv_paths, output=csv_paths[1]))
        self.refused([csv_paths[0], self.path("absent.csv")], code=1)

    def test_full_disk(self):
        # A merged file its file system has no room for is refused before it
        # is created: exit 2, one line, nothing left behind (HDF5 crashed in
        # its exit handler, exit 139); with space, the same merge.
        disk = self.small_disk()
        for fmt in formats():
            with self.subTest(fmt=fmt):
                paths = self.shards(fmt, ["1/2", "2/2"], [*GRID, *ALL_OUTPUTS], prefix=fmt)
                filler = self.fill(disk, 20_000)
                output = os.path.join(disk, f"merged.{fmt}")
                result = vorn("merge", *paths, "-o", output)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn("free on its file system", result.stderr)
                # The file asked for, not the name it is built under.
                self.assertIn(f"{output} would take about", result.stderr)
                self.assertEqual(os.listdir(disk), ["filler"])
                os.remove(filler)
                self.ok(vorn("merge", *paths, "-o", output))
                with open(output, "rb") as f:
                    self.assertEqual(f.read(), self.whole(fmt, [*GRID, *ALL_OUTPUTS]))
                os.remove(output)

    def test_output_through_links_and_not_over_devices(self):
        # The merged file is renamed over the output's name: over a pipe or a
        # device that replaced the device itself (as root, /dev/null), over
        # a link the link instead of its target.
        for fmt in formats():
            with self.subTest(fmt=fmt):
                paths = self.shards(fmt, ["1/2", "2/2"], prefix=fmt)
                pipe = self.path(f"pipe.{fmt}")
                os.mkfifo(pipe)
                self.assertIn("regular file", self.refused(paths, output=pipe))
                self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
                link = self.path(f"link.{fmt}")
                os.symlink(f"target.{fmt}", link)
                self.ok(vorn("merge", *paths, "-o", link))
                self.assertTrue(os.path.islink(link))
                self.assertEqual(self.read(f"target.{fmt}", "rb"), self.whole(fmt))


class MergeInterrupted(MergeTestCase):
    """A merge ended by a signal leaves nothing beside its output: text is
    written to an unnamed file (no debris even after SIGKILL), HDF5's named
    partial file is removed by SIGTERM, SIGINT and SIGHUP, and by the next
    merge after a SIGKILL."""

    BIG = ["--grid", "c=1:2:600", "--grid", "a4=0:0.3:600", "--outputs", "status"]

    @staticmethod
    def writing_unnamed_file(pid):
        """Whether the process holds an unnamed file open for writing."""
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}").endswith("(deleted)"):
                    return True
        except OSError:
            pass
        return False

    def interrupted(self, paths, output, signal_number, started):
        process = subprocess.Popen([base.VORN, "merge", *paths, "-o", output], stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while process.poll() is None and not started(process.pid) and time.monotonic() < deadline:
            time.sleep(0.001)
        process.send_signal(signal_number)
        process.communicate(timeout=60)
        return process.returncode

    def test_signals_leave_no_temporary_file(self):
        paths = self.shards("csv", ["1/2", "2/2"], self.BIG, prefix="big")
        shards = sorted(os.listdir(self.dir))
        for signal_number in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                output = self.path("merged.csv")
                returncode = self.interrupted(paths, output, signal_number, self.writing_unnamed_file)
                self.assertEqual(returncode, -signal_number, "the merge was not interrupted while writing")
                left = sorted(set(os.listdir(self.dir)) - set(shards))
                self.assertEqual([name for name in left if not name.endswith(".lock")], [])

    def test_hdf5_partial_files_are_removed(self):
        if not base.WITH_HDF5:
            self.skipTest("vorn without HDF5")
        paths = self.shards("hdf5", ["1/2", "2/2"], self.BIG, prefix="big")
        shards = sorted(os.listdir(self.dir))
        output = self.path("merged.h5")
        partial = output + ".merge-partial"
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                self.interrupted(paths, output, signal_number, lambda pid: os.path.exists(partial))
                left = sorted(set(os.listdir(self.dir)) - set(shards) - {"merged.h5"})
                self.assertEqual([name for name in left if not name.endswith(".lock")], [])
        # What a SIGKILL leaves, the next merge removes.
        for name in (partial, partial + ".creating"):
            with open(name, "wb") as f:
                f.write(b"debris of a killed merge")
        self.ok(vorn("merge", *paths, "-o", output))
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(shards + ["merged.h5"]))

    def test_an_ignored_hangup_stays_ignored(self):
        # Under nohup the merge runs on after SIGHUP, to the whole file.
        paths = self.shards("csv", ["1/2", "2/2"], self.BIG, prefix="big")
        output = self.path("merged.csv")
        process = subprocess.Popen([base.VORN, "merge", *paths, "-o", output], stderr=subprocess.PIPE,
                                   preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        while process.poll() is None and not self.writing_unnamed_file(process.pid):
            time.sleep(0.001)
        process.send_signal(signal.SIGHUP)
        self.assertEqual(process.wait(timeout=60), 0, process.stderr.read())
        self.assertEqual(self.read("merged.csv", "rb"), self.whole("csv", self.BIG))

    def test_the_mode_of_a_replaced_output_is_kept(self):
        for fmt in formats():
            with self.subTest(fmt=fmt):
                paths = self.shards(fmt, ["1/2", "2/2"], prefix=fmt)
                output = self.path(f"private.{fmt}")
                self.write(f"private.{fmt}", b"old")
                os.chmod(output, 0o600)
                self.ok(vorn("merge", *paths, "-o", output))
                self.assertEqual(stat.S_IMODE(os.stat(output).st_mode), 0o600)
                self.assertEqual(self.read(f"private.{fmt}", "rb"), self.whole(fmt))


if __name__ == "__main__":
    base.VORN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
