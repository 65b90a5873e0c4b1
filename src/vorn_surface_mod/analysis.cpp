// The analysis in the order it builds on itself: the surface checked, the
// flooding, its basin bottoms and passes sorted into stationary points and
// boundary points and refined, the exit region, the paths and the barriers
// along the least-energy path.
#include "vorn_surface.hpp"

#include "elastic_band.hpp"
#include "flooding.hpp"
#include "grid.hpp"
#include "interpolation.hpp"
#include "paths.hpp"
#include "quadratic_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vorn_surface_mod {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Nodes are 32-bit: far beyond any grid that fits in memory with its arrays.
constexpr std::size_t max_points = std::numeric_limits<node_t>::max() - 1;

// Humps of the least-energy path lower than this fraction of the surface's
// energy span are rounding, not barriers (when min_depth does not say more).
constexpr double hump_resolution = 1e-9;
// How often the least-energy path is re-routed through the valley after (or
// before) its highest point: one level per hump of a multi-humped barrier.
constexpr int max_path_refinements = 8;

void check_array(const std::vector<double> &values, std::size_t points, const std::string &name)
{
    if (!values.empty() && values.size() != points) {
        throw std::invalid_argument(name + " has " + std::to_string(values.size()) + " values for " +
                                    std::to_string(points) + " points");
    }
}

void check_axes(const surface_t &s)
{
    const std::size_t d = s.axis_values.size();
    if (d < 1 || d > max_axes) {
        throw std::invalid_argument("a surface has 1 to " + std::to_string(max_axes) + " axes, not " +
                                    std::to_string(d));
    }
    if (s.axis_names.size() != d) {
        throw std::invalid_argument(std::to_string(s.axis_names.size()) + " axis names for " + std::to_string(d) +
                                    " axes");
    }
    for (std::size_t a = 0; a < d; ++a) {
        const auto &v = s.axis_values[a];
        const std::string &name = s.axis_names[a];
        const auto first = std::find(s.axis_names.begin(), s.axis_names.end(), name);
        if (name.empty() || first != s.axis_names.begin() + static_cast<std::ptrdiff_t>(a)) {
            throw std::invalid_argument("axis names must be distinct and not empty ('" + name + "')");
        }
        if (v.size() < 2) {
            throw std::invalid_argument("the axis " + name + " has fewer than 2 values");
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!std::isfinite(v[i]) || (i > 0 && !(v[i] > v[i - 1]))) {
                throw std::invalid_argument("the values of the axis " + name + " are not finite and increasing");
            }
        }
    }
}

std::size_t check_surface(const surface_t &s, const analysis_options_t &o)
{
    check_axes(s);
    std::size_t points = 1;
    for (const auto &v : s.axis_values) {
        if (points > max_points / v.size()) {
            throw std::invalid_argument("the grid has more than " + std::to_string(max_points) + " points");
        }
        points *= v.size();
    }
    if (s.energy.size() != points) {
        throw std::invalid_argument("energy has " + std::to_string(s.energy.size()) + " values for " +
                                    std::to_string(points) + " points");
    }
    for (const double e : s.energy) {
        if (std::isinf(e)) {
            throw std::invalid_argument("an energy is infinite (give NaN for a wall)");
        }
    }
    check_array(s.q20, points, "q20");
    check_array(s.q30, points, "q30");
    check_array(s.neck, points, "neck");
    const std::size_t d = s.axis_values.size();
    if (!s.inertia.empty() && s.inertia.size() != d * (d + 1) / 2) {
        throw std::invalid_argument("the inertia has " + std::to_string(s.inertia.size()) + " components, not " +
                                    std::to_string(d * (d + 1) / 2));
    }
    for (const auto &m : s.inertia) {
        check_array(m, points, "an inertia component");
    }
    if (o.least_action && s.inertia.empty()) {
        throw std::invalid_argument("the least-action path needs the inertia");
    }
    if (!(o.exit_neck >= 0.0) || !std::isfinite(o.zero_point) || !(o.min_depth >= 0.0) ||
        !std::isfinite(o.min_depth) || !std::isfinite(o.exit_neck)) {
        throw std::invalid_argument("exit_neck and min_depth must be finite and >= 0, zero_point finite");
    }
    return points;
}

class analyser_t {
public:
    analyser_t(const surface_t &s, const analysis_options_t &o) : s_(s), o_(o), grid_(s.axis_values) {}

    analysis_t run()
    {
        const flooding_t f = flood(grid_, s_.energy, o_.min_depth);
        std::vector<int> minimum_of_basin(f.bottoms.size(), -1);
        collect_minima(f, minimum_of_basin);
        collect_saddles(f, minimum_of_basin);
        const node_t ground = ground_node(f);
        if (ground == no_ground) {
            return std::move(out_);
        }
        const std::vector<char> exit = exit_region();
        const std::vector<node_t> path = humped_path(least_energy_path(grid_, s_.energy, exit, ground), exit,
                                                     max_path_refinements);
        out_.exit_reached = !path.empty();
        if (!path.empty()) {
            out_.paths.push_back(make_path("least_energy", path, 0.0));
            collect_barriers(path, ground);
        }
        if (o_.least_action) {
            const double e0 = ground_energy(ground) + o_.zero_point;
            const action_path_t a = least_action_path(grid_, s_.energy, s_.inertia, exit, ground, e0);
            if (!a.nodes.empty()) {
                out_.paths.push_back(relaxed_path(a, e0));
            }
        }
        return std::move(out_);
    }

private:
    static constexpr node_t no_ground = std::numeric_limits<node_t>::max();

    [[nodiscard]] surface_point_t grid_point(node_t n) const
    {
        return {grid_.coords(n), s_.energy[n], s_.q20.empty() ? nan : s_.q20[n], s_.q30.empty() ? nan : s_.q30[n],
                n};
    }

    [[nodiscard]] surface_point_t point_at(const std::vector<double> &coords, double energy, node_t n) const
    {
        return {coords, energy, s_.q20.empty() ? nan : interpolate(grid_, s_.q20, coords),
                s_.q30.empty() ? nan : interpolate(grid_, s_.q30, coords), n};
    }

    [[nodiscard]] bool beside_wall(node_t n) const
    {
        bool wall = false;
        grid_.for_each_neighbour(n, [&](node_t q) { wall = wall || std::isnan(s_.energy[q]); });
        return wall;
    }

    // A boundary point when the node is on the edge or beside a wall, else nothing.
    bool is_boundary(node_t n, bool is_pass)
    {
        const bool edge = grid_.on_edge(n);
        if (!edge && !beside_wall(n)) {
            return false;
        }
        out_.boundary.push_back({grid_point(n), edge, is_pass});
        return true;
    }

    // A node with a neighbour of the same energy lies on a flat floor or
    // ridge: its stationary point is not isolated, and a fit would invent one.
    [[nodiscard]] bool on_plateau(node_t n) const
    {
        bool flat = false;
        grid_.for_each_neighbour(n, [&](node_t q) { flat = flat || s_.energy[q] == s_.energy[n]; });
        return flat;
    }

    stationary_point_t stationary(node_t n) const
    {
        stationary_point_t p;
        p.node = grid_point(n);
        p.point = p.node;
        if (on_plateau(n)) {
            return p;
        }
        if (const auto r = refine_stationary_point(grid_, s_.energy, n)) {
            p.refined = true;
            p.refinement = refinement_t::quadratic_fit;
            p.point = point_at(r->coords, r->energy, n);
            p.hessian_eigenvalues = r->eigenvalues;
            p.negative_direction = r->lowest_vector;
        }
        return p;
    }

    void collect_minima(const flooding_t &f, std::vector<int> &minimum_of_basin)
    {
        for (std::size_t b = 0; b < f.bottoms.size(); ++b) {
            const node_t n = f.bottoms[b];
            const double depth = f.death[b] - s_.energy[n];
            if (!deep_enough(depth, o_.min_depth) || is_boundary(n, false)) {
                continue;
            }
            stationary_point_t p = stationary(n);
            p.negative_direction.clear();
            p.depth = std::isnan(f.death[b]) ? nan : f.death[b] - p.point.energy;
            minimum_of_basin[b] = static_cast<int>(out_.minima.size());
            out_.minima.push_back(std::move(p));
        }
    }

    void collect_saddles(const flooding_t &f, const std::vector<int> &minimum_of_basin)
    {
        for (const pass_t &pass : f.passes) {
            if (is_boundary(pass.node, true)) {
                continue;
            }
            stationary_point_t p = stationary(pass.node);
            p.depth = nan;
            p.joins[0] = minimum_of_basin[pass.elder];
            p.joins[1] = minimum_of_basin[pass.younger];
            // The basin's depth is measured to its refined pass.
            if (p.joins[1] >= 0) {
                stationary_point_t &m = out_.minima[static_cast<std::size_t>(p.joins[1])];
                m.depth = p.point.energy - m.point.energy;
            }
            out_.saddles.push_back(std::move(p));
        }
    }

    // The lowest minimum, else (every basin bottom on the boundary) the lowest point.
    [[nodiscard]] node_t ground_node(const flooding_t &f) const
    {
        if (!out_.minima.empty()) {
            return out_.minima.front().node.node;
        }
        return f.bottoms.empty() ? no_ground : f.bottoms.front();
    }

    [[nodiscard]] double ground_energy(node_t ground) const
    {
        return out_.minima.empty() ? s_.energy[ground] : out_.minima.front().point.energy;
    }

    // The exit region of the rule asked for; the far edge when the neck
    // rule finds no point.
    [[nodiscard]] std::vector<char> exit_region()
    {
        out_.exit = o_.exit;
        std::vector<char> exit = exit_region(o_.exit);
        if (std::find(exit.begin(), exit.end(), 1) == exit.end() && o_.exit == exit_rule_t::neck) {
            out_.exit = exit_rule_t::far_edge;
            exit = exit_region(exit_rule_t::far_edge);
        }
        return exit;
    }

    [[nodiscard]] std::vector<char> exit_region(exit_rule_t rule) const
    {
        std::vector<char> exit(grid_.points(), 0);
        const std::size_t last = grid_.size(0) - 1;
        for (node_t n = 0; n < grid_.points(); ++n) {
            if (std::isnan(s_.energy[n])) {
                continue;
            }
            const std::size_t i = grid_.index(n, 0);
            if (rule == exit_rule_t::far_edge) {
                exit[n] = static_cast<char>(i == last);
                continue;
            }
            const bool thin_neck = !s_.neck.empty() && s_.neck[n] <= o_.exit_neck;
            const bool wall_beyond = i < last && std::isnan(s_.energy[n + grid_.stride(0)]);
            exit[n] = static_cast<char>(thin_neck || wall_beyond);
        }
        return exit;
    }

    [[nodiscard]] path_t make_path(const std::string &name, const std::vector<node_t> &nodes, double action) const
    {
        path_t p{name, {}, action};
        for (const node_t n : nodes) {
            p.points.push_back(grid_point(n));
        }
        return p;
    }

    // The least-action path of the grid relaxed by the elastic band; its
    // points carry the interpolated energy and moments, its grid action kept.
    [[nodiscard]] path_t relaxed_path(const action_path_t &a, double e0) const
    {
        const band_t band = relax_action_path(grid_, s_.energy, s_.inertia, a.nodes, e0);
        path_t p{"least_action", {}, band.action};
        p.grid_action = a.action;
        for (std::size_t k = 0; k < band.points.size(); ++k) {
            p.points.push_back(point_at(band.points[k], interpolate(grid_, s_.energy, band.points[k]), a.nodes[k]));
        }
        return p;
    }

    // The stationary point of `list` at a node of the path step around `n`,
    // the lowest when several are: where the path crosses a ridge beside its
    // pass rather than through it, the pass is still the barrier.
    template <class List> const stationary_point_t *stationary_near(const List &list, node_t n) const
    {
        const stationary_point_t *found = nullptr;
        auto consider = [&](node_t q) {
            for (const auto &p : list) {
                if (p.node.node == q && (found == nullptr || p.point.energy < found->point.energy)) {
                    found = &p;
                }
            }
        };
        consider(n);
        grid_.for_each_neighbour(n, consider);
        return found;
    }

    // A minimax path is free below its ceiling, so it may pass a lower hump
    // beside its saddle.  The path is rebuilt as minimax legs between the
    // valleys it visits: the leg before its highest point ends in the lowest
    // valley before it, the leg after starts from the lowest valley after it,
    // each leg again a minimax path whose own ceiling is the saddle of that
    // hump (the inner or the outer barrier of a double-humped surface).
    [[nodiscard]] std::vector<node_t> humped_path(std::vector<node_t> path, const std::vector<char> &exit,
                                                  int depth) const
    {
        if (depth <= 0 || path.size() < 3) {
            return path;
        }
        const auto energy_at = [&](std::size_t k) { return s_.energy[path[k]]; };
        std::size_t top = 0;
        for (std::size_t k = 1; k < path.size(); ++k) {
            top = energy_at(k) > energy_at(top) ? k : top;
        }
        const std::size_t after = lowest_minimum_between(path, top + 1, path.size() - 1);
        if (after < path.size()) {
            std::vector<node_t> tail = humped_path(least_energy_path(grid_, s_.energy, exit, path[after]), exit,
                                                   depth - 1);
            if (!tail.empty()) {
                path.resize(after);
                path.insert(path.end(), tail.begin(), tail.end());
            }
        }
        const std::size_t before = lowest_minimum_between(path, 1, top);
        if (before < path.size()) {
            std::vector<char> target(exit.size(), 0);
            target[path[before]] = 1;
            std::vector<node_t> head = humped_path(least_energy_path(grid_, s_.energy, target, path[0]), target,
                                                   depth - 1);
            if (!head.empty()) {
                head.insert(head.end(), path.begin() + static_cast<std::ptrdiff_t>(before) + 1, path.end());
                path = std::move(head);
            }
        }
        return path;
    }

    // The index in [first, last) of the path's lowest node that is a minimum
    // of the surface (or beside one), or path.size() when there is none.
    [[nodiscard]] std::size_t lowest_minimum_between(const std::vector<node_t> &path, std::size_t first,
                                                     std::size_t last) const
    {
        std::size_t best = path.size();
        for (std::size_t k = first; k < last; ++k) {
            if (stationary_near(out_.minima, path[k]) == nullptr) {
                continue;
            }
            if (best == path.size() || s_.energy[path[k]] < s_.energy[path[best]]) {
                best = k;
            }
        }
        return best;
    }

    struct hump_t {
        node_t node;
        const stationary_point_t *point;  // the saddle or minimum there; nullptr for a grid point
        bool is_minimum;
    };

    [[nodiscard]] double hump_energy(const hump_t &h) const
    {
        return h.point != nullptr ? h.point->point.energy : s_.energy[h.node];
    }

    // The humps of the profile that are stationary points of the surface,
    // alternating peak, valley, peak: between passes the path may wander
    // below its ceiling, and the bumps it makes there are no barriers.  Of
    // two peaks with no minimum between them the higher stays, of two
    // valleys the lower.
    [[nodiscard]] std::vector<hump_t> stationary_humps(const std::vector<node_t> &path,
                                                       const std::vector<std::size_t> &extrema) const
    {
        std::vector<hump_t> kept;
        for (std::size_t k = 0; k < extrema.size(); ++k) {
            const bool valley = k % 2 == 1;
            const node_t n = path[extrema[k]];
            const stationary_point_t *p = valley ? stationary_near(out_.minima, n) : stationary_near(out_.saddles, n);
            if (p == nullptr || (valley && kept.empty())) {
                continue;
            }
            const hump_t h{n, p, valley};
            if (!kept.empty() && kept.back().is_minimum == valley) {
                const bool better = valley ? hump_energy(h) < hump_energy(kept.back())
                                           : hump_energy(h) > hump_energy(kept.back());
                if (better) {
                    kept.back() = h;
                }
                continue;
            }
            kept.push_back(h);
        }
        if (!kept.empty() && kept.back().is_minimum) {
            kept.pop_back();  // a valley with no barrier after it
        }
        return kept;
    }

    void collect_barriers(const std::vector<node_t> &path, node_t ground)
    {
        std::vector<double> profile;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const node_t n : path) {
            profile.push_back(s_.energy[n]);
            lo = std::min(lo, s_.energy[n]);
            hi = std::max(hi, s_.energy[n]);
        }
        const double resolution = std::max(o_.min_depth, hump_resolution * (hi - lo));
        std::vector<hump_t> humps = stationary_humps(path, profile_extrema(profile, resolution));
        if (humps.empty()) {
            // No saddle on the way: the path's highest point (on the grid's
            // edge, or beside a wall) bounds the barrier.
            const auto top = std::max_element(profile.begin(), profile.end()) - profile.begin();
            humps.push_back({path[static_cast<std::size_t>(top)], nullptr, false});
        }
        const double e_ground = ground_energy(ground);
        const std::size_t peaks = (humps.size() + 1) / 2;
        for (std::size_t k = 0; k < humps.size(); ++k) {
            const hump_t &h = humps[k];
            const surface_point_t at = h.point != nullptr ? h.point->point : grid_point(h.node);
            std::string name;
            if (h.is_minimum) {
                name = k == 1 ? "second_minimum" : "minimum_" + std::to_string(k / 2 + 2);
            } else {
                const std::size_t peak = k / 2;
                name = peaks == 1 ? "barrier" : peak == 0 ? "inner" : peak + 1 == peaks ? "outer" : "middle";
            }
            out_.barriers.push_back({name, h.is_minimum, at.energy - e_ground, at});
        }
    }

    const surface_t &s_;
    const analysis_options_t &o_;
    grid_t grid_;
    analysis_t out_;
};

}  // namespace

analysis_t analyse_surface(const surface_t &surface, const analysis_options_t &options)
{
    check_surface(surface, options);
    return analyser_t(surface, options).run();
}

}  // namespace vorn_surface_mod
