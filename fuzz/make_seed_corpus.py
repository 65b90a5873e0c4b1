#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harnesses into fuzz/corpus/<harness>/.

Each seed spells out one input in the byte layout that byte_reader
(harness_support.hpp) decodes: a class byte per field, then its payload.  The
seeds are realistic shapes and the edge cases of every entry, so that fuzzing
starts from inputs that reach the whole pipeline.  Run it again after a change
of the layout; the files it writes are kept in the repository.
"""
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent

# Index of a value in byte_reader::real's table of specials.
SPECIAL = {"0": 0, "-0": 1, "nan": 6, "inf": 8, "-inf": 9, "max": 10, "denorm": 14,
           "1e-10": 16, "2e-10": 17, "1e-31": 20, "2.5e-7": 21, "1e300": 24}
NOTABLE = [99, 100, 101, 181, 1001, 257]


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def real(v):
    """A double: a named special, or a multiple of 1/8192 in [-4, 4)."""
    if isinstance(v, str):
        return bytes([0, SPECIAL[v]])
    k = round(v * 8192)
    if abs(k / 8192 - v) > 1e-12 or not -32768 <= k < 32768:
        return bytes([2]) + struct.pack("<d", v)
    return bytes([1]) + struct.pack("<h", k)


def negative(v):
    return u32(v)  # byte_reader::negative sets the sign bit of these 32 bits


def param_count(n):
    if n == 0:
        return bytes([0])
    if n < 0:
        return bytes([1]) + negative(n)
    if n == 1:
        return bytes([2])
    if 2 <= n <= 4:
        return bytes([3, n - 2])
    if n == 5:
        return bytes([4])
    if n == 10:
        return bytes([7])
    if n <= 50:
        return bytes([5, n - 4])
    return bytes([6, n - 51])


def params(values, n=None):
    n = len(values) if n is None else n
    return param_count(n) + b"".join(real(v) for v in values[:max(n, 0)])


def count(n):
    if n in (0, 1, 2, 3):
        return bytes([[0, 2, 3, 4][n]])
    if n < 0:
        return bytes([1]) + negative(n)
    if n in NOTABLE:
        return bytes([6, NOTABLE.index(n)])
    if n <= 256:
        return bytes([5, n - 4])
    return bytes([7]) + u16(n - 257)


def msg_len(n, null=False):
    if n == 0:
        return bytes([0 if null else 6])
    if n < 0:
        return bytes([1 if null else 7]) + negative(n)
    if n == 1:
        return bytes([2])
    if n == 257:
        return bytes([3])
    if n <= 64:
        return bytes([4, n - 1])
    return bytes([5, n - 257])


def fission_shape(n):
    """The shape family of the benchmarks: two bulges, status 0 everywhere."""
    p = [1.6, 0.05, 0.25, 0.02, 0.05]
    p += [0.004 * (1 if (k + 1) % 2 else -1) / (k - 4) for k in range(5, max(n, 5))]
    return p[:n]


SPHERE = [1.0]
SPHEROID = [2.0]
NECK = [2.0, 0.0, 0.6]
BEAK = [1.0, 0.5]                # f dips below the beak threshold at the tip
NOT_STAR = [1.4588, -0.435, 0.7019, 0.0323, -0.2424]  # no shift makes it star-convex
RHO_NOT_POSITIVE = [1.0, 0.0, 0.9]  # rho reaches 0 inside the shape
VECTORS = {
    "sphere": params(SPHERE), "spheroid": params(SPHEROID), "neck": params(NECK),
    "beak": params(BEAK), "not_star_convex": params(NOT_STAR),
    "rho_not_positive": params(RHO_NOT_POSITIVE),
    "fission5": params(fission_shape(5)), "fission10": params(fission_shape(10)),
    "fission50": params(fission_shape(50)), "fission120": params(fission_shape(120)),
    "empty": params([]), "negative": params([], -7), "c_at_bound": params(["1e-10", 0.1]),
    "c_above_bound": params(["2e-10"]), "c_nan": params(["nan", 0.1]), "c_negative": params([-2.0]),
    "c_inf": params(["inf", 0.1, 0.2]), "tiny_pair": params([1.0, "1e-31", "1e-31"]),
}


def write(harness, name, data):
    d = HERE / "corpus" / harness
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)


def main():
    for name in ("sphere", "fission5", "fission50", "fission120", "empty", "negative", "tiny_pair"):
        write("a2", name, VECTORS[name])
        write("z_shift", name, VECTORS[name])
    for name in ("sphere", "neck", "fission10", "fission120", "empty", "c_at_bound", "c_nan", "c_negative"):
        write("neck", name, VECTORS[name])

    grid_cases = [("sphere", 3, 257), ("spheroid", 181, 257), ("fission5", 181, 257),
                  ("fission50", 1001, 257), ("fission120", 101, 300), ("neck", 2, 257),
                  ("beak", 181, 257), ("not_star_convex", 181, 257), ("empty", 5, 257),
                  ("c_at_bound", 5, 257), ("c_above_bound", 5, 30), ("c_nan", 2, 257),
                  ("c_inf", 3, 257), ("fission5", 1, 9), ("fission5", 0, 0), ("fission5", -1, 1),
                  ("fission5", 1, 10), ("fission10", 1, 11)]
    for name, n, m in grid_cases:
        tag = f"{name}_n{n}_m{m}"
        write("rho_profile", tag, VECTORS[name] + count(n) + bytes([0]) + msg_len(m))
        write("shape", tag, VECTORS[name] + count(n) + msg_len(m))
        write("radius_grid", tag, VECTORS[name] + count(n) + bytes([0]) + msg_len(m))

    def thetas(values):
        return b"".join(bytes([1]) + u16(round(t / 3.141592653589793 * 65535)) for t in values)

    theta_cases = [("sphere", 0.0, [0.0, 0.7, 1.5707963267948966, 3.141592653589793]),
                   ("spheroid", 0.0, [0.3, 2.5]), ("fission5", 0.03, [0.1 * k for k in range(1, 31)]),
                   ("fission120", 0.03, [1.0, 2.0]), ("empty", 0.0, [1.0]), ("c_at_bound", 0.0, [1.0]),
                   ("neck", -3.0, [0.0, 3.141592653589793])]
    for name, shift, angles in theta_cases:
        write("radius_at_thetas", f"{name}_{len(angles)}",
              VECTORS[name] + real(shift) + count(len(angles)) + bytes([0]) + thetas(angles) + u16(0))
    write("radius_at_thetas", "no_angle", VECTORS["fission5"] + real(0.0) + count(0) + bytes([1]))
    write("radius_at_thetas", "grid_of_181", VECTORS["fission5"] + real(0.03) + count(181) + bytes([0]))

    observable_cases = [("sphere", 236.0, 257), ("spheroid", 1.0, 257), ("neck", 236.0, 257),
                        ("fission5", 236.0, 257), ("fission10", 252.0, 30), ("fission50", 236.0, 257),
                        ("fission120", "nan", 257), ("not_star_convex", 236.0, 257),
                        ("rho_not_positive", 236.0, 257), ("beak", 236.0, 20), ("empty", 236.0, 257),
                        ("c_at_bound", 236.0, 1), ("c_nan", 236.0, 257), ("fission5", "inf", 0),
                        ("neck", -1.0, -1)]
    for name, mass, m in observable_cases:
        tag = f"{name}_A{mass if isinstance(mass, str) else int(mass)}_m{m}"
        write("observables", tag, VECTORS[name] + real(mass) + msg_len(m))

    write_energy_seeds()
    write_fast_seeds(grid_cases)
    write_batch_seeds()
    write_large_counts_seeds()


def nucleons(v):
    """A proton or neutron number as fuzz_energy's nucleon_number reads it."""
    if isinstance(v, int) and 0 <= v <= 255:
        return bytes([1, v])
    return bytes([0]) + real(v)


MODEL = {"lsd": bytes([0]), "ms": bytes([1]), "unknown": bytes([3, 5]), "negative": bytes([2]) + negative(-1)}


def write_energy_seeds():
    cases = [("sphere", 92, 144, "lsd", 1.21725, 257), ("spheroid", 92, 144, "ms", 1.2249, 257),
             ("neck", 92, 144, "lsd", 1.21725, 257), ("fission5", 94, 146, "ms", 1.2249, 257),
             ("fission5", 92, 144, "lsd", 2.5, 30), ("beak", 92, 144, "lsd", 1.21725, 20),
             ("empty", 92, 144, "lsd", 1.21725, 257), ("fission5", "nan", 144, "lsd", 1.21725, 257),
             ("fission5", 92, 0, "lsd", 1.21725, 257), ("fission5", 92, 144, "lsd", "-inf", 257),
             ("fission5", 92, 144, "unknown", 1.21725, 257), ("neck", 92, 144, "negative", 1.21725, 1),
             ("c_nan", 92, 144, "lsd", 1.21725, 257)]
    for name, z, n, model, r0, m in cases:
        tag = f"{name}_Z{z}_N{n}_{model}_r{r0}_m{m}"
        write("energy", tag, VECTORS[name] + nucleons(z) + nucleons(n) + MODEL[model] + real(r0) + msg_len(m))


def write_fast_seeds(grid_cases):
    """fuzz_fast: a grid case, then up to four angles in [0, pi]."""
    angles = bytes([4]) + b"".join(bytes([1]) + u16(v) for v in (0, 9000, 32768, 65535))
    for name, n, m in grid_cases:
        write("fast", f"{name}_n{n}_m{m}", VECTORS[name] + count(n) + msg_len(m) + angles)


def write_batch_seeds():
    """fuzz_batch: shapes, stride, lengths, the vectors, grid sizes, A, flags, msg_len."""
    def batch(vectors, stride, lengths=None, n_grid=19, n_rho=30, mass=236.0, flags=0b111101, msg=257):
        body = bytes([len(vectors), stride, 1 if lengths is not None else 0])
        body += bytes(lengths or [])
        for v in vectors:
            body += b"".join(real(x) for x in (v + [0.0] * stride)[:stride])
        return body + count(n_grid) + count(n_rho) + real(mass) + bytes([flags]) + u16(msg + 8)
    write("batch", "fission_exact", batch([fission_shape(5), NECK, BEAK], 5))
    write("batch", "fission_fast", batch([fission_shape(5), NOT_STAR, SPHERE], 5, flags=0b111111))
    write("batch", "lengths", batch([fission_shape(8), RHO_NOT_POSITIVE], 8, lengths=[8, 3]))
    write("batch", "sparse_fast", batch([fission_shape(5)], 5, flags=0b111111 | 2, msg=0))
    write("batch", "bad_length", batch([SPHERE, SPHEROID], 1, lengths=[1, 3]))
    write("batch", "no_shapes", batch([], 0))
    write("batch", "bad_grid", batch([SPHERE], 1, n_grid=1))
    write("batch", "short_messages", batch([BEAK, NOT_STAR], 5, msg=7))


# fuzz_large_counts: its first byte picks the harness (in this order), the
# rest is that harness's input, so every seed above serves it too.
LARGE_COUNTS_HARNESSES = ("rho_profile", "radius_at_thetas", "shape", "neck", "radius_grid",
                          "observables")


def write_large_counts_seeds():
    for index, harness in enumerate(LARGE_COUNTS_HARNESSES):
        for seed in sorted((HERE / "corpus" / harness).iterdir()):
            if re.fullmatch(r"[0-9a-f]{40}", seed.name):
                continue  # an input a fuzzing run found (named by its SHA-1), not a seed
            write("large_counts", f"{harness}_{seed.name}", bytes([index]) + seed.read_bytes())


if __name__ == "__main__":
    main()
