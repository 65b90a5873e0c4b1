#include "paths.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace vorn_surface_mod {

namespace {

constexpr double unreached = std::numeric_limits<double>::infinity();
constexpr node_t no_node = std::numeric_limits<node_t>::max();

// Weight of a path's length against its energy integral, as a fraction of the
// barrier: enough to choose the shorter of two paths through equally low
// ground, too little to climb a valley wall for it.
constexpr double length_weight = 1e-3;

using queue_entry_t = std::pair<double, node_t>;
using min_queue_t = std::priority_queue<queue_entry_t, std::vector<queue_entry_t>, std::greater<>>;

struct search_t {
    std::vector<double> cost;
    std::vector<node_t> previous;
    node_t reached_exit = no_node;
};

// Dijkstra from `start` with `combine(cost so far, from, to)` the cost on
// reaching `to` (monotone: never below the cost so far), over the nodes
// `allowed` admits; stops at the first exit node settled.
template <class Combine, class Allowed>
search_t dijkstra(const grid_t &grid, const std::vector<char> &exit, node_t start, Combine combine, Allowed allowed)
{
    search_t s{std::vector<double>(grid.points(), unreached), std::vector<node_t>(grid.points(), no_node), no_node};
    min_queue_t queue;
    s.cost[start] = 0.0;
    queue.emplace(0.0, start);
    while (!queue.empty()) {
        const double cost = queue.top().first;
        const node_t node = queue.top().second;
        queue.pop();
        if (cost > s.cost[node]) {
            continue;  // a stale entry
        }
        if (exit[node] != 0) {
            s.reached_exit = node;
            return s;
        }
        grid.for_each_neighbour(node, [&](node_t next) {
            if (!allowed(next)) {
                return;
            }
            const double c = combine(cost, node, next);
            if (c < s.cost[next]) {
                s.cost[next] = c;
                s.previous[next] = node;
                queue.emplace(c, next);
            }
        });
    }
    return s;
}

std::vector<node_t> trace_back(const search_t &s)
{
    std::vector<node_t> nodes;
    for (node_t n = s.reached_exit; n != no_node; n = s.previous[n]) {
        nodes.push_back(n);
    }
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
}

// The inertia tensor's component (a, b) at a node, from the packed upper triangle.
double inertia_at(const std::vector<std::vector<double>> &inertia, std::size_t d, std::size_t a, std::size_t b,
                  node_t n)
{
    if (a > b) {
        std::swap(a, b);
    }
    const std::size_t packed = a * d - a * (a - 1) / 2 + (b - a);
    return inertia[packed][n];
}

}  // namespace

std::vector<node_t> least_energy_path(const grid_t &grid, const std::vector<double> &energy,
                                      const std::vector<char> &exit, node_t start)
{
    auto finite = [&](node_t n) { return !std::isnan(energy[n]); };
    // The bottleneck: the lowest maximum over the paths to the exit.
    const search_t bottleneck = dijkstra(
        grid, exit, start, [&](double cost, node_t, node_t to) { return std::max(cost, energy[to] - energy[start]); },
        finite);
    if (bottleneck.reached_exit == no_node) {
        return {};
    }
    const double ceiling = energy[start] + bottleneck.cost[bottleneck.reached_exit];
    const double barrier = ceiling - energy[start];
    const double per_length = barrier > 0.0 ? length_weight * barrier : 1.0;
    const search_t valley = dijkstra(
        grid, exit, start,
        [&](double cost, node_t from, node_t to) {
            const double above = std::max(0.0, 0.5 * (energy[from] + energy[to]) - energy[start]);
            return cost + (above + per_length) * scaled_step_length(grid, from, to);
        },
        [&](node_t n) { return finite(n) && energy[n] <= ceiling; });
    return trace_back(valley);
}

action_path_t least_action_path(const grid_t &grid, const std::vector<double> &energy,
                                const std::vector<std::vector<double>> &inertia, const std::vector<char> &exit,
                                node_t start, double e0)
{
    const std::size_t d = grid.axes();
    auto step_action = [&](node_t from, node_t to) {
        double mass = 0.0;  // dq^T M dq with M at the step's middle
        for (std::size_t a = 0; a < d; ++a) {
            const double da = grid.coord(to, a) - grid.coord(from, a);
            for (std::size_t b = 0; b < d; ++b) {
                const double db = grid.coord(to, b) - grid.coord(from, b);
                const double m = 0.5 * (inertia_at(inertia, d, a, b, from) + inertia_at(inertia, d, a, b, to));
                mass += da * m * db;
            }
        }
        const double above = std::max(0.0, 0.5 * (energy[from] + energy[to]) - e0);
        return std::sqrt(2.0 * std::max(mass, 0.0) * above);
    };
    auto usable = [&](node_t n) {
        if (std::isnan(energy[n])) {
            return false;
        }
        return std::all_of(inertia.begin(), inertia.end(), [&](const auto &m) { return std::isfinite(m[n]); });
    };
    const search_t s = dijkstra(
        grid, exit, start, [&](double cost, node_t from, node_t to) { return cost + step_action(from, to); },
        usable);
    action_path_t out;
    out.nodes = trace_back(s);
    out.action = s.reached_exit == no_node ? 0.0 : s.cost[s.reached_exit];
    return out;
}

std::vector<std::size_t> profile_extrema(const std::vector<double> &profile, double resolution)
{
    std::vector<std::size_t> out;
    bool rising = true;  // looking for a peak
    std::size_t best = 0;
    for (std::size_t k = 1; k < profile.size(); ++k) {
        const double e = profile[k];
        if (rising ? e > profile[best] : e < profile[best]) {
            best = k;
        } else if (rising ? e < profile[best] - resolution : e > profile[best] + resolution) {
            out.push_back(best);
            rising = !rising;
            best = k;
        }
    }
    // A profile ending in a valley ends after its last peak.
    if (!rising) {
        return out;
    }
    if (!out.empty()) {
        out.pop_back();  // the valley after the last peak, with no peak after it
    }
    return out;
}

}  // namespace vorn_surface_mod
