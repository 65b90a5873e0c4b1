"""Worker threads for :func:`vorn_parameterization.scan` that stop promptly.

A ``ThreadPoolExecutor`` is the wrong tool here: on Ctrl-C its ``with`` block
waits for every submitted block to finish, so the KeyboardInterrupt reached
the caller only when the whole scan was done.  Here the workers take small
chunks of shapes from a shared counter and look at a stop event between
chunks; the calling thread waits with timeouts (so that it runs Python's
signal handlers at once), and on any exception it sets the event, joins every
worker and re-raises.  A worker is then at most one chunk (a few
milliseconds of library calls) away from stopping.
"""

import signal
import threading

# Seconds the calling thread sleeps at a time while the workers run: the
# longest a KeyboardInterrupt waits before the stop begins.
POLL_SECONDS = 0.05
# Shapes a worker takes at a time: small enough that a stop request is seen
# within milliseconds, large enough that the counter's lock is cheap next to
# the library calls (each at least ~10 us).
MAX_CHUNK = 64


def chunk_size(n, workers):
    """Shapes per chunk: about 32 chunks per worker, 1 to MAX_CHUNK."""
    return max(1, min(MAX_CHUNK, n // (workers * 32) or 1))


class _Chunks:
    """Hands out [lo, hi) ranges of 0..n in order until exhausted or stopped."""

    def __init__(self, n, size):
        self.n = n
        self.size = size
        self.next = 0
        self.lock = threading.Lock()
        self.stop = threading.Event()

    def take(self):
        if self.stop.is_set():
            return None
        with self.lock:
            lo = self.next
            if lo >= self.n:
                return None
            self.next = hi = min(self.n, lo + self.size)
        return lo, hi


def _start_all(threads, started):
    """Start every thread with SIGINT held back meanwhile: a KeyboardInterrupt
    raised inside Thread.start() could leave a thread running that the caller
    never learnt of.  The workers inherit the blocked mask, so the signal
    still goes to the thread that runs Python's handlers."""
    mask = getattr(signal, "pthread_sigmask", None)
    held = mask(signal.SIG_BLOCK, {signal.SIGINT}) if mask else None
    try:
        for t in threads:
            t.start()
            started.append(t)
    finally:
        if held is not None and signal.SIGINT not in held:
            mask(signal.SIG_UNBLOCK, {signal.SIGINT})


def run_chunks(run, n, workers):
    """Call ``run(lo, hi)`` over consecutive ranges covering 0..n on
    ``workers`` threads; return when all are done.

    An exception in a worker stops the others and is re-raised here; an
    exception in the calling thread (KeyboardInterrupt) stops and joins every
    worker before it propagates.  No thread outlives the call.
    """
    chunks = _Chunks(n, chunk_size(n, workers))
    errors = []
    # The calling thread waits on this event, not in Thread.join(timeout): a
    # KeyboardInterrupt inside join() can mark a thread that is still running
    # as stopped (CPython 3.11), after which join() no longer waits for it.
    finished = threading.Event()
    remaining = [workers]
    count_lock = threading.Lock()

    def work():
        try:
            while True:
                span = chunks.take()
                if span is None:
                    return
                run(*span)
        except BaseException as exc:  # handed to the calling thread
            errors.append(exc)
            chunks.stop.set()
        finally:
            with count_lock:
                remaining[0] -= 1
                if remaining[0] == 0:
                    finished.set()

    threads = [threading.Thread(target=work, name="vorn-scan-%d" % i, daemon=True)
               for i in range(workers)]
    started = []
    try:
        _start_all(threads, started)
        while not finished.wait(POLL_SECONDS):
            pass
    finally:
        chunks.stop.set()
        if len(started) < workers:  # some never ran: count them out
            with count_lock:
                remaining[0] -= workers - len(started)
                if remaining[0] <= 0:
                    finished.set()
        while not finished.wait(POLL_SECONDS):
            pass
        for t in started:
            t.join()
    if errors:
        raise errors[0]
