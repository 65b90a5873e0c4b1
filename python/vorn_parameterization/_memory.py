"""How much memory a scan needs, and how much the machine can give it.

:func:`vorn_parameterization.scan` allocates all its result arrays before the
first library call, and every worker thread has library calls in flight whose
working arrays grow with ``n_grid``.  A request larger than the memory the
machine (or the container's cgroup) has left would otherwise be ended by the
kernel's out-of-memory killer, often only after minutes of work; checked
first, it is refused at once or run on fewer threads.  A single-shape call
with a count (rho_profile, shape, radius_grid, radius_at) is checked with the
same estimate of the library's working arrays (:func:`check_call`).
"""

import os

# Bytes the library holds during one call per point of its z or angle grid:
# the rho(z) grid, its validation and the radius grid of one shape (measured
# peak: 26-58 B/point for vorn_compute_shape / vorn_compute_radius_grid at
# 1e5-1e6 points), with a margin.
LIBRARY_BYTES_PER_GRID_POINT = 96
# A call's fixed part (quadrature rules, messages, ctypes frames).
LIBRARY_BYTES_PER_CALL = 64 * 1024
# Result bytes per shape of each output, beyond the n_grid radii of
# radius_grid: its columns, the status, and for observables the C records
# plus the columns made from them.
RESULT_BYTES_PER_SHAPE = {"shape": 3 * 8 + 4, "neck": 2 * 8 + 2 * 4,
                          "observables": 160 + 21 * 8 + 2 * 4, "radius_grid": 8 + 4,
                          "energy": 2 * (26 * 8 + 2 * 4) + 4,
                          "micro": 2 * 11 * 8 + 4,
                          # a tensor of up to 6 x 6 coordinates
                          "inertia": 36 * 8 + 4}
# Per shape whatever the outputs: the shape's C array and its bookkeeping,
# the overall status and message, and Python objects around them.
BASE_BYTES_PER_SHAPE = 200
# Share of the available memory a scan may plan to use.
USABLE_FRACTION = 0.8
# A single call needing less than this is not checked: every machine that
# runs Python has it, and reading /proc and the cgroup files costs more than
# a small call itself.
UNCHECKED_CALL_BYTES = 64 * 1024 * 1024
# A cgroup limit this large means "no limit".
_NO_LIMIT = 1 << 60


def _read_int(path):
    try:
        with open(path) as f:
            text = f.read().strip()
    except OSError:
        return None
    if text == "max":
        return None
    try:
        return int(text)
    except ValueError:
        return None


def _mem_available():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return None


def _cgroup_dirs():
    """(v2 dirs, v1 memory dirs) that may hold this process's limits."""
    v2, v1 = [], []
    try:
        with open("/proc/self/cgroup") as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    for line in lines:
        parts = line.split(":", 2)
        if len(parts) != 3:
            continue
        _, controllers, path = parts
        path = path.lstrip("/")
        if controllers == "":
            v2.append(os.path.join("/sys/fs/cgroup", path))
        elif "memory" in controllers.split(","):
            v1.append(os.path.join("/sys/fs/cgroup/memory", path))
    # Inside a container the own cgroup is often mounted as the root.
    v2.append("/sys/fs/cgroup")
    v1.append("/sys/fs/cgroup/memory")
    return v2, v1


def _cgroup_room():
    """Bytes left under the tightest cgroup memory limit, or None."""
    rooms = []
    v2, v1 = _cgroup_dirs()
    for d in v2:
        limit, used = _read_int(os.path.join(d, "memory.max")), _read_int(
            os.path.join(d, "memory.current"))
        if limit is not None and limit < _NO_LIMIT:
            rooms.append(limit - (used or 0))
    for d in v1:
        limit, used = _read_int(os.path.join(d, "memory.limit_in_bytes")), _read_int(
            os.path.join(d, "memory.usage_in_bytes"))
        if limit is not None and limit < _NO_LIMIT:
            rooms.append(limit - (used or 0))
    return max(0, min(rooms)) if rooms else None


def _address_space_room():
    """Bytes of address space left under ``ulimit -v`` (RLIMIT_AS), or None.

    Without this an allocation past the limit fails inside the library or
    numpy however much memory the machine has free."""
    try:
        import resource
        limit = resource.getrlimit(resource.RLIMIT_AS)[0]
    except (ImportError, AttributeError, OSError, ValueError):
        return None
    if limit == resource.RLIM_INFINITY or limit < 0:
        return None
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmSize:"):
                    return max(0, limit - int(line.split()[1]) * 1024)
    except (OSError, ValueError, IndexError):
        pass
    return None


def available_memory():
    """Bytes this process can still allocate: the smallest of the kernel's
    MemAvailable, the room under the cgroup limit and the address space left
    under ``ulimit -v``; None when unknown."""
    known = [v for v in (_mem_available(), _cgroup_room(), _address_space_room())
             if v is not None]
    return min(known) if known else None


def call_bytes(n_grid):
    """Bytes the library holds during one call with a grid of ``n_grid``
    points: what each of a scan's worker threads needs, and a single call."""
    return LIBRARY_BYTES_PER_CALL + LIBRARY_BYTES_PER_GRID_POINT * max(n_grid, 0)


def scan_bytes(n, n_grid, outputs):
    """(bytes of the results, bytes per worker thread) of a scan."""
    results = n * BASE_BYTES_PER_SHAPE
    for name in outputs:
        results += n * RESULT_BYTES_PER_SHAPE[name]
        if name == "radius_grid":
            results += n * n_grid * 8
    return results, call_bytes(n_grid)


def _gib(b):
    for unit, size in (("GB", 1e9), ("MB", 1e6), ("kB", 1e3)):
        if b >= size:
            return "%.3g %s" % (b / size, unit)
    return "%d bytes" % b


def check_call(function, count_name, count, result_doubles, available=None):
    """Refuse (MemoryError) a single call whose ``count`` points would not
    fit: the library's working arrays (as for one thread of a scan) and
    ``result_doubles`` result arrays of ``count`` doubles each, compared with
    the same share of the available memory a scan may plan for.  Unknown
    available memory means no check."""
    results = 8 * result_doubles * max(count, 0)
    need = results + call_bytes(count)
    if need < UNCHECKED_CALL_BYTES and available is None:
        return
    if available is None:
        available = available_memory()
    if available is None:
        return
    if need > int(available * USABLE_FRACTION):
        raise MemoryError(
            "%s with %s=%d needs about %s (%s of results, %s of working arrays) but this "
            "machine has %s available; ask for fewer points"
            % (function, count_name, count, _gib(need), _gib(results), _gib(call_bytes(count)),
               _gib(available)))


def plan_threads(n, n_grid, outputs, threads, available=None):
    """The thread count a scan can afford: ``threads``, or fewer (with the
    reason as the second value) when that many would not fit.  Raises
    MemoryError when even one thread would not fit.  ``available`` defaults
    to :func:`available_memory`; unknown means no check."""
    if available is None:
        available = available_memory()
    if available is None:
        return threads, None
    budget = int(available * USABLE_FRACTION)
    results, per_thread = scan_bytes(n, n_grid, outputs)
    if results + per_thread > budget:
        raise MemoryError(
            "scan of %d shapes with n_grid=%d and outputs %s needs about %s (%s of results, "
            "%s per thread) but this machine has %s available; scan fewer shapes at a time "
            "or a smaller n_grid" % (n, n_grid, ",".join(outputs), _gib(results + per_thread),
                                      _gib(results), _gib(per_thread), _gib(available)))
    affordable = (budget - results) // per_thread
    if affordable >= threads:
        return threads, None
    return int(affordable), (
        "scan: %d threads would need about %s (%s per thread with n_grid=%d, %s of results) "
        "but %s is available; running on %d threads"
        % (threads, _gib(results + threads * per_thread), _gib(per_thread), n_grid,
           _gib(results), _gib(available), affordable))
