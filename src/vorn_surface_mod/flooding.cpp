/*
 * Floods a gridded energy surface from its lowest point upwards to find its basins and the passes
 * where they meet. Points are taken in flooding order, and each one starts a basin, joins one, or
 * merges several, depending on which neighbours are already flooded. A union-find maps a point to
 * its basin's number, which indexes the bottoms and deaths in the result.
 */
#include "flooding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn_surface_mod {

namespace {

constexpr node_t not_flooded = std::numeric_limits<node_t>::max();

// Union-find over the flooded nodes: every tree is one basin, its root
// holding the basin's number.
class basins_t {
public:
    explicit basins_t(std::size_t points) : parent_(points, not_flooded), basin_(points, 0) {}

    [[nodiscard]] bool flooded(node_t n) const { return parent_[n] != not_flooded; }

    // Needs a flooded n: the marker of a dry point would be followed as an index.
    node_t root(node_t n)
    {
        while (parent_[n] != n) {
            parent_[n] = parent_[parent_[n]];  // path halving
            n = parent_[n];
        }
        return n;
    }

    // The number is kept current at roots only, so look it up through root().
    void start(node_t n, std::size_t basin)
    {
        parent_[n] = n;
        basin_[n] = basin;
    }

    // Makes n (a new node, or the root of a dying basin) part of the tree of `root`.
    void attach(node_t n, node_t root) { parent_[n] = root; }

    [[nodiscard]] std::size_t basin(node_t root) const { return basin_[root]; }

private:
    std::vector<node_t> parent_;
    std::vector<std::size_t> basin_;
};

// NaN points are left out, so they stay dry and part basins like walls.
std::vector<node_t> flooding_order(const std::vector<double> &energy)
{
    std::vector<node_t> order;
    order.reserve(energy.size());
    for (std::size_t n = 0; n < energy.size(); ++n) {
        if (!std::isnan(energy[n])) {
            order.push_back(static_cast<node_t>(n));
        }
    }
    std::sort(order.begin(), order.end(), [&](node_t a, node_t b) { return lower(energy, a, b); });
    return order;
}

}  // namespace

flooding_t flood(const grid_t &grid, const std::vector<double> &energy, double min_depth)
{
    flooding_t out;
    basins_t basins(grid.points());
    std::vector<node_t> roots;
    for (const node_t p : flooding_order(energy)) {
        roots.clear();
        grid.for_each_neighbour(p, [&](node_t q) {
            if (basins.flooded(q)) {
                roots.push_back(basins.root(q));
            }
        });
        // Several neighbours often share a basin; without this a dying basin could record its pass
        // twice.
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        if (roots.empty()) {
            // The number is taken before the bottom is appended, so it is that bottom's index. A
            // death left at NaN marks a basin that never merged into a lower one.
            basins.start(p, out.bottoms.size());
            out.bottoms.push_back(p);
            out.death.push_back(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        // The basin with the lowest bottom lives on; the others die at p.
        auto elder_of = [&](node_t a, node_t b) {
            return lower(energy, out.bottoms[basins.basin(a)], out.bottoms[basins.basin(b)]);
        };
        const node_t elder = *std::min_element(roots.begin(), roots.end(), elder_of);
        const std::size_t elder_basin = basins.basin(elder);
        for (const node_t r : roots) {
            if (r == elder) {
                continue;
            }
            const std::size_t younger = basins.basin(r);
            out.death[younger] = energy[p];
            // The death is recorded at any depth, the pass only for a deep enough basin. With
            // bottoms at 0 and 1 meeting at 3, the second dies at 3 with depth 2.
            if (deep_enough(energy[p] - energy[out.bottoms[younger]], min_depth)) {
                out.passes.push_back({p, elder_basin, younger});
            }
            basins.attach(r, elder);
        }
        basins.attach(p, elder);
    }
    return out;
}

}  // namespace vorn_surface_mod
