"""`mpirun -n P vorn scan`: the file of an MPI job is the single-process file
byte for byte, for any P and thread count, in every format; a job killed
mid-run (one rank dying) resumes to that same file.

Run by CTest as `python3 test_vorn_mpi.py VORN_BINARY [unittest args]`, with
MPIEXEC naming mpirun when vorn was built with MPI (VORN_WITH_MPI=1);
otherwise every test is skipped with the reason.
"""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

import test_vorn_scan as base
from test_vorn_scan import GRID, WIDE, ScanTestCase, scan

MPIEXEC = os.environ.get("MPIEXEC", "")
WITH_MPI = os.environ.get("VORN_WITH_MPI") == "1" and bool(MPIEXEC)

# The ranks of a job on this one machine: more ranks than cores is fine, and
# CI runs as root, which Open MPI refuses unless told twice.
MPI_ENV = {**os.environ, "OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1",
           "OMPI_MCA_rmaps_base_oversubscribe": "1",
           # No cross-memory attach, which containers often forbid.
           "OMPI_MCA_btl_vader_single_copy_mechanism": "none"}
# Under AddressSanitizer: Open MPI keeps allocations of its plug-ins until the
# process exits, which LeakSanitizer would report; memory errors still count.
MPI_ENV["ASAN_OPTIONS"] = MPI_ENV.get("ASAN_OPTIONS", "") + ":detect_leaks=0"

# Long enough (about 1 s on 4 ranks) to be killed in the middle.
LONG = ["--grid", "c=1.0:2.6:120", "--grid", "a4=-0.1:0.5:100", "--set", "a3=0.05"]


def mpi_scan(ranks, *args):
    return subprocess.run([MPIEXEC, "-n", str(ranks), base.VORN, "scan", *args], capture_output=True, text=True,
                          timeout=120, env=MPI_ENV)


def every_output():
    """All outputs the tool offers, from its own message: new ones are tested too."""
    message = scan("--grid", "c=1:2:2", "--outputs", "?").stderr
    names = re.search(r"choose from ([^)]*)\)", message).group(1)
    return [n.strip() for n in names.split(",")]


def vorn_ranks(launcher):
    """PID by rank of the vorn processes started by the launcher `launcher`."""
    ranks = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
        except (OSError, ValueError, IndexError):
            continue
        if parent == launcher and b"OMPI_COMM_WORLD_RANK" in env:
            ranks[int(env[b"OMPI_COMM_WORLD_RANK"])] = int(pid)
    return ranks


@unittest.skipUnless(WITH_MPI, "vorn was built without MPI or mpirun is missing: MPI mode not tested")
class MpiScan(ScanTestCase):
    def formats(self):
        return ["csv", "jsonl"] + (["hdf5"] if base.WITH_HDF5 else [])

    def test_any_ranks_and_threads_give_the_single_process_file(self):
        outputs = ["--outputs", ",".join(every_output()), "--n-grid", "7"]
        for fmt in self.formats():
            self.ok(scan(*WIDE, *outputs, "--format", fmt, "--threads", "3", "--output", self.path("one")))
            single = self.read("one", "rb")
            for ranks, threads in ((1, "2"), (2, "1"), (4, "2")):
                with self.subTest(fmt=fmt, ranks=ranks, threads=threads):
                    path = self.path(f"{ranks}.{fmt}")
                    result = mpi_scan(ranks, *WIDE, *outputs, "--format", fmt, "--threads", threads, "-o", path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(self.read(path, "rb"), single)

    def test_energy_options_and_fast_path(self):
        args = [*GRID, "--outputs", ",".join(every_output()), "--n-grid", "7", "--protons", "94", "--neutrons", "146",
                "--model", "ms", "--fast"]
        for fmt in self.formats():
            with self.subTest(fmt=fmt):
                self.ok(scan(*args, "--format", fmt, "--output", self.path("one")))
                result = mpi_scan(3, *args, "--format", fmt, "-o", self.path("many"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read("many", "rb"), self.read("one", "rb"))

    def test_shard_file_scan_and_map(self):
        # A shard of a scan of listed shapes, and the colour map: rank 0 has
        # every result, not only the text.
        header, body = base.SHAPES_CSV.split("\n", 1)
        self.write("shapes.csv", header + "\n" + body * 20)
        shapes = ["--input", self.path("shapes.csv"), "--shard", "2/3"]
        for fmt in self.formats():
            with self.subTest(fmt=fmt):
                self.ok(scan(*shapes, "--format", fmt, "--output", self.path("one")))
                self.assertEqual(mpi_scan(3, *shapes, "--format", fmt, "-o", self.path("many")).returncode, 0)
                self.assertEqual(self.read("many", "rb"), self.read("one", "rb"))
        self.ok(scan(*GRID, "--output", self.path("one.csv"), "--plot", self.path("one.svg")))
        self.assertEqual(mpi_scan(2, *GRID, "-o", self.path("many.csv"), "--plot", self.path("many.svg")).returncode, 0)
        self.assertEqual(self.read("many.svg"), self.read("one.svg"))

    def test_a_bad_request_is_one_message(self):
        result = mpi_scan(4, "--grid", "c=1:2", "-o", self.path("x.csv"))
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(len(re.findall(r"^vorn: ", result.stderr, re.M)), 1, result.stderr)
        self.assertFalse(os.path.exists(self.path("x.csv")))

    def test_ranks_of_different_scans_are_refused_without_a_lock_left(self):
        # Rank 0 and the others read different scans (another copy of
        # --input on another node): refused before any point is computed,
        # every rank ending in order, so that no FILE.lock stays behind.
        out = self.path("x.csv")
        job = subprocess.run([MPIEXEC, "-n", "1", base.VORN, "scan", *LONG, "-o", out, ":",
                              "-n", "2", base.VORN, "scan", *LONG[:-1], "a3=0.06", "-o", out],
                             capture_output=True, text=True, timeout=120, env=MPI_ENV)
        self.assertEqual(job.returncode, 2, job.stderr)
        self.assertIn("rank 1 reads another scan than rank 0", job.stderr)
        self.assertEqual(len(re.findall(r"^vorn: ", job.stderr, re.M)), 1, job.stderr)
        self.assertFalse(os.path.exists(out + ".lock"))


@unittest.skipUnless(WITH_MPI, "vorn was built without MPI or mpirun is missing: MPI mode not tested")
class MpiResume(ScanTestCase):
    def kill_a_rank_midway(self, path, args, started):
        """Runs a 4-rank job and kills rank 2 once started(path, seconds
        since the ranks are up) holds."""
        job = subprocess.Popen([MPIEXEC, "-n", "4", base.VORN, "scan", *args, "--threads", "1", "-o", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=MPI_ENV)
        ranks = {}
        while job.poll() is None and len(ranks) < 4:
            ranks = vorn_ranks(job.pid)
        up = time.monotonic()
        while job.poll() is None and not (os.path.exists(path) and started(path, time.monotonic() - up)):
            time.sleep(0.005)
        self.assertIn(2, ranks, "the job ended before a rank could be killed")
        os.kill(ranks[2], signal.SIGKILL)
        job.communicate(timeout=60)
        self.assertNotEqual(job.returncode, 0)

    def test_killed_job_resumes_to_the_identical_file(self):
        cases = [("csv", lambda path, seconds: os.path.getsize(path) > 20000)]
        if base.WITH_HDF5:
            cases.append(("hdf5", lambda path, seconds: seconds > 0.3))
        for fmt, started in cases:
            with self.subTest(fmt=fmt):
                args = [*LONG, "--format", fmt]
                self.ok(scan(*args, "--output", self.path("one")))
                single = self.read("one", "rb")
                path = self.path(f"killed.{fmt}")
                self.kill_a_rank_midway(path, args, started)
                self.assertNotEqual(self.read(path, "rb"), single, "the job finished before the kill")
                # Another number of ranks completes it.
                result = mpi_scan(2, *args, "--resume", "-o", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read(path, "rb"), single)

    def test_a_stopped_rank_ends_the_job_resumably(self):
        # A rank stopped (SIGSTOP) while it holds work: rank 0 notices the
        # silence after --rank-timeout, says which rank, and the job ends
        # non-zero with the output closed, unlocked and resumable.
        for fmt in ["csv"] + (["hdf5"] if base.WITH_HDF5 else []):
            with self.subTest(fmt=fmt):
                args = [*LONG, "--format", fmt]
                self.ok(scan(*args, "--output", self.path("one")))
                path = self.path(f"stopped.{fmt}")
                job = subprocess.Popen([MPIEXEC, "-n", "3", base.VORN, "scan", *args, "--threads", "1",
                                        "--rank-timeout", "1", "-o", path],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=MPI_ENV)
                ranks = {}
                while job.poll() is None and len(ranks) < 3:
                    ranks = vorn_ranks(job.pid)
                while job.poll() is None and not os.path.exists(path):
                    time.sleep(0.005)
                time.sleep(0.1)
                os.kill(ranks[2], signal.SIGSTOP)
                try:
                    stderr = job.communicate(timeout=60)[1]
                finally:
                    os.kill(ranks[2], signal.SIGKILL) if os.path.exists(f"/proc/{ranks[2]}") else None
                self.assertNotEqual(job.returncode, 0)
                self.assertIn("rank 2 has sent nothing for", stderr)
                self.assertFalse(os.path.exists(path + ".lock"))
                self.assertNotEqual(self.read(path, "rb"), self.read("one", "rb"), "the job finished before the stop")
                result = mpi_scan(2, *args, "--resume", "-o", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read(path, "rb"), self.read("one", "rb"))


if __name__ == "__main__":
    base.VORN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
