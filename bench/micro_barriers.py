"""Minima and barriers of a `vorn scan --outputs energy,units,micro` file.

    python3 bench/micro_barriers.py SCAN.csv [--a3-free]

The scan is a grid over c, a4 (and a3).  With a3 on the grid, --a3-free takes
at each (c, a4) the lowest e_total over a3 (the surface an unconstrained a3
relaxes to); without it only the a3 = 0 points are used.  On the (c, a4)
surface: the ground state is the lowest local minimum with c < c_gs_max, the
second (isomeric) minimum the lowest local minimum with c between
c_isomer_min and c_isomer_max, and each barrier the lowest pass between two
regions (the energy at which a flood rising from the lowest points first
joins them, 4-neighbour connectivity): inner barrier between the ground
state and the isomer, outer barrier between the isomer and the fission exit
(points with c >= C_EXIT_MIN below the ground-state energy, or, where the
scan ends before the energy falls that low, its last column of c).  Minima
on the edge of the a4 range are not counted.  Energies are relative to the
ground state, MeV.
"""

import csv
import math
import sys

C_GS_MAX = 1.35          # ground states of actinides lie at beta2 ~ 0.2-0.3 (c ~ 1.1-1.3)
C_ISOMER = (1.3, 1.6)    # fission isomers at beta2 ~ 0.6-0.8 (c ~ 1.35-1.5)
C_EXIT_MIN = 1.9         # beyond the outer barrier


def read_surface(path, a3_free):
    cells = {}
    with open(path) as f:
        rows = csv.DictReader(line for line in f if not line.startswith("#"))
        for r in rows:
            if r["micro_status"] != "0":
                continue
            a3 = float(r.get("a3", 0.0) or 0.0)
            if not a3_free and a3 != 0.0:
                continue
            key = (float(r["c"]), float(r["a4"]))
            e = float(r["e_total"])
            if key not in cells or e < cells[key][0]:
                cells[key] = (e, a3, r)
    cs = sorted({k[0] for k in cells})
    a4s = sorted({k[1] for k in cells})
    return cells, cs, a4s


def neighbours(i, j, ni, nj):
    for di, dj in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        if 0 <= i + di < ni and 0 <= j + dj < nj:
            yield i + di, j + dj


def local_minima(grid, ni, nj):
    out = []
    for i in range(ni):
        for j in range(nj):
            e = grid[i][j]
            if e is None:
                continue
            around = [grid[a][b] for a in range(max(i - 1, 0), min(i + 2, ni))
                      for b in range(max(j - 1, 0), min(j + 2, nj)) if (a, b) != (i, j)]
            if 0 < j < nj - 1 and all(x is None or e < x for x in around):
                out.append((e, i, j))
    return sorted(out)


def pass_energy(grid, ni, nj, region_a, region_b):
    """Lowest energy at which a rising flood connects a cell of region_a to one of region_b."""
    order = sorted((grid[i][j], i, j) for i in range(ni) for j in range(nj) if grid[i][j] is not None)
    parent = {}

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    has_a, has_b = {}, {}
    for e, i, j in order:
        parent[(i, j)] = (i, j)
        has_a[(i, j)] = (i, j) in region_a
        has_b[(i, j)] = (i, j) in region_b
        for n in neighbours(i, j, ni, nj):
            if n in parent:
                ra, rb = find((i, j)), find(n)
                if ra != rb:
                    parent[rb] = ra
                    has_a[ra] = has_a[ra] or has_a[rb]
                    has_b[ra] = has_b[ra] or has_b[rb]
        root = find((i, j))
        if has_a[root] and has_b[root]:
            return e, (i, j)
    return math.nan, None


def describe(cells, cs, a4s, i, j):
    e, a3, r = cells[(cs[i], a4s[j])]
    return "c = %.3f, a3 = %.2f, a4 = %+.4f (beta2 %.2f, q20 %.0f b)" % (
        cs[i], a3, a4s[j], float(r["beta2"]), float(r["q20"]))


def main(path, a3_free):
    cells, cs, a4s = read_surface(path, a3_free)
    ni, nj = len(cs), len(a4s)
    grid = [[cells[(c, a4)][0] if (c, a4) in cells else None for a4 in a4s] for c in cs]
    minima = local_minima(grid, ni, nj)
    gs = next(m for m in minima if cs[m[1]] < C_GS_MAX)
    isomers = [m for m in minima if C_ISOMER[0] <= cs[m[1]] <= C_ISOMER[1]]
    e_gs = gs[0]
    sphere = cells.get((1.0, 0.0))
    print("ground state: E = %.2f MeV at %s" % (e_gs, describe(cells, cs, a4s, gs[1], gs[2])))
    if sphere:
        print("  shell + pairing at the ground state %.2f MeV, liquid drop %.2f MeV; sphere e_total %.2f MeV"
              % (float(cells[(cs[gs[1]], a4s[gs[2]])][2]["e_micro"]),
                 float(cells[(cs[gs[1]], a4s[gs[2]])][2]["e_deformation"]), sphere[0]))
    exit_region = {(i, j) for i in range(ni) for j in range(nj)
                   if grid[i][j] is not None and cs[i] >= C_EXIT_MIN and grid[i][j] < e_gs}
    if not exit_region:
        print("  (the energy stays above the ground state up to c = %.2f: the exit is that column)" % cs[-1])
        exit_region = {(ni - 1, j) for j in range(nj) if grid[ni - 1][j] is not None}
    if isomers:
        iso = isomers[0]
        print("second minimum: E* = %.2f MeV at %s" % (iso[0] - e_gs, describe(cells, cs, a4s, iso[1], iso[2])))
        inner, at = pass_energy(grid, ni, nj, {(gs[1], gs[2])}, {(iso[1], iso[2])})
        print("inner barrier: B_A = %.2f MeV at %s" % (inner - e_gs, describe(cells, cs, a4s, *at)))
        if exit_region:
            outer, at = pass_energy(grid, ni, nj, {(iso[1], iso[2])}, exit_region)
            print("outer barrier: B_B = %.2f MeV at %s" % (outer - e_gs, describe(cells, cs, a4s, *at)))
    else:
        print("no second minimum with %.2f <= c <= %.2f" % C_ISOMER)
    if exit_region:
        highest, at = pass_energy(grid, ni, nj, {(gs[1], gs[2])}, exit_region)
        print("fission barrier (highest pass to the exit): %.2f MeV at %s"
              % (highest - e_gs, describe(cells, cs, a4s, *at)))


if __name__ == "__main__":
    main(sys.argv[1], "--a3-free" in sys.argv[2:])
