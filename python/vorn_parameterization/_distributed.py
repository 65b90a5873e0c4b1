"""Scans on a Dask cluster: ``scan(..., client=dask.distributed.Client(...))``.

The shapes are cut into batches of consecutive rows; each batch is one task
that runs the ordinary scan, in one thread, on a worker (the library is loaded
in every worker process), and the results are gathered in order and joined.
Every row depends on its shape alone, so the result is the local scan's,
bit for bit, whatever the cluster does: a worker that dies takes its tasks
with it and the scheduler runs them again elsewhere.

dask.distributed (Debian: python3-distributed) is optional: imported by the
caller's Client, never by this package.
"""

from . import _core

# Rows per task: enough work (tens of milliseconds) that the scheduler's
# overhead per task (about a millisecond) stays small; enough tasks (several
# per worker thread) that a slow or lost worker delays the end little.
MIN_BATCH = 256
MAX_BATCH = 20000
TASKS_PER_THREAD = 8


def batch_size(n, threads):
    return max(MIN_BATCH, min(MAX_BATCH, -(-n // max(1, threads * TASKS_PER_THREAD))))


def _cluster_threads(client):
    try:
        return max(1, sum(client.nthreads().values()))
    except Exception:  # a client that cannot say: assume a small cluster
        return 4


def scan_batch(shapes, outputs, n_grid, mass_number, fast=False, nucleus=None):
    """One task: the scan of a batch in the worker's own thread (the worker
    runs as many tasks at once as it has threads); ``nucleus``: the keyword
    arguments of the energy output."""
    from ._scan import scan
    return scan(shapes, outputs=outputs, n_grid=n_grid, mass_number=mass_number, threads=1,
                fast=fast, **(nucleus or {}))


def _batches(shapes, size):
    np = _core._np
    if np is not None and isinstance(shapes, np.ndarray):
        return [shapes[lo:lo + size] for lo in range(0, shapes.shape[0], size)]
    rows = [list(map(float, v)) for v in shapes]
    return [rows[lo:lo + size] for lo in range(0, len(rows), size)]


def scan_on_client(client, shapes, outputs, n_grid, mass_number, fast=False, batch=None,
                   nucleus=None):
    """The Scan of ``shapes`` computed on the client's cluster."""
    from ._scan import concatenate
    n = len(shapes)
    size = batch or batch_size(n, _cluster_threads(client))
    batches = _batches(shapes, size)
    if not batches:
        return scan_batch(shapes, outputs, n_grid, mass_number, fast, nucleus)
    futures = client.map(scan_batch, batches, outputs=list(outputs), n_grid=n_grid,
                         mass_number=mass_number, fast=fast, nucleus=nucleus, pure=False)
    try:
        parts = client.gather(futures)
    except BaseException:
        client.cancel(futures)  # Ctrl-C or a failed task: nothing keeps running
        raise
    return concatenate(parts)
