/*
 * Sharpens the stationary points of a grid analysis by a Newton search on the energy computed by
 * the library instead of the grid's fit. Both entry points build an energy function over the axes,
 * with the other shape parameters fixed, and pass it to refine_with. That moves the minima and
 * saddles, adjusts the depths that hang on them, and then updates the barriers from the moved
 * points. A point whose search fails, ends on another kind of point or strays too far keeps its
 * fitted values.
 */
#include "pes/newton.hpp"

#include "common/report.hpp"
#include "common/support.hpp"

#include <vorn_parameterization.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vorn_tool {

namespace {

using vorn_surface_mod::analysis_t;
using vorn_surface_mod::stationary_point_t;

// Central-difference step in the shape parameters: the energy is smooth to
// ~1e-12 MeV, so 1e-4 leaves the derivatives accurate to ~1e-6.
constexpr double difference_step = 1e-4;
// Bounds the cost: with d axes a step takes 2d energies for the gradient and 2d(d + 1) for the
// Hessian, so 16 for two axes and at most 320 for a search.
constexpr int max_newton_steps = 20;
// Converged when the step is below this (the parameters are of order 1).
constexpr double newton_tolerance = 1e-9;

// The nucleus a scan's definition names ("...; protons 92; neutrons 144; model lsd; r0 1.21725; ...").
std::optional<nucleus_t> nucleus_of(const std::string &definition)
{
    auto field = [&](const std::string &name) { return definition_field(definition, name); };
    const std::string protons = field("protons");
    const std::string neutrons = field("neutrons");
    // Protons, neutrons and model must all be named. The r0 entry is not required here; its text
    // is passed on even when empty.
    if (protons.empty() || neutrons.empty() || field("model").empty()) {
        return std::nullopt;
    }
    try {
        return to_nucleus(protons, neutrons, field("model"), field("r0"));
    } catch (const usage_error &) {
        // A definition that does not read means no refinement, not a failed command.
        return std::nullopt;
    }
}

// The energy over the axes with the other parameters fixed.
class library_energy_t {
public:
    library_energy_t(const nucleus_t &n, std::vector<double> params, std::vector<std::size_t> axis_slots)
        : nucleus_(n), params_(std::move(params)), slots_(std::move(axis_slots))
    {
    }

    // The energy and moments at x; NaN energy where the shape fails.
    [[nodiscard]] vorn_energy_t at(const std::vector<double> &x) const
    {
        // A fresh copy on each call, so the fixed entries stay as they were given. With slots {0,
        // 2} and x = {1.5, 0.2}, a vector {0, 0.1, 0} becomes {1.5, 0.1, 0.2}.
        std::vector<double> p = params_;
        for (std::size_t a = 0; a < slots_.size(); ++a) {
            p[slots_[a]] = x[a];
        }
        vorn_energy_t e{};
        if (vorn_compute_energy(p.data(), static_cast<int>(p.size()), nucleus_.protons, nucleus_.neutrons,
                                nucleus_.model, nucleus_.r0, &e, 0, nullptr) != 0) {
            // NaN carries through the differences in newton, where a Hessian that is not finite
            // ends the search.
            e.e_deformation = std::numeric_limits<double>::quiet_NaN();
        }
        return e;
    }

    double operator()(const std::vector<double> &x) const { return at(x).e_deformation; }

private:
    nucleus_t nucleus_;
    std::vector<double> params_;
    std::vector<std::size_t> slots_;
};

// The shape vector's fixed entries and the slot of every axis, or nothing
// when an axis is no shape parameter or a parameter varies off the axes.
std::optional<library_energy_t> energy_over_axes(const scan_table_t &table, const table_surface_t &s,
                                                 const nucleus_t &n)
{
    std::vector<double> params;
    for (const auto &column : table.columns) {
        const auto slot = param_index(column.name);
        if (!slot) {
            continue;
        }
        // Grows to the highest slot seen; slots without a column stay 0.
        params.resize(std::max(params.size(), *slot + 1), 0.0);
        const bool axis = std::find(s.surface.axis_names.begin(), s.surface.axis_names.end(), column.name) !=
                          s.surface.axis_names.end();
        const auto finite = std::find_if(column.values.begin(), column.values.end(),
                                         [](double v) { return std::isfinite(v); });
        // An axis entry keeps its placeholder 0, since at() overwrites it. A column without a
        // finite value also leaves 0.
        if (axis || finite == column.values.end()) {
            continue;
        }
        const bool fixed = std::all_of(column.values.begin(), column.values.end(),
                                       [&](double v) { return !std::isfinite(v) || v == *finite; });
        if (!fixed) {
            // With a parameter varying off the axes, one grid point no longer stands for one
            // shape, so there is no single energy to search.
            return std::nullopt;
        }
        params[*slot] = *finite;
    }
    std::vector<std::size_t> slots;
    for (const auto &name : s.surface.axis_names) {
        const auto slot = param_index(name);
        if (!slot || *slot >= params.size()) {
            return std::nullopt;
        }
        // Kept in the order of the surface's axes, because at() pairs x[a] with slot a.
        slots.push_back(*slot);
    }
    return library_energy_t(n, params, slots);
}

// Solves the small system in place (Gaussian elimination, partial pivoting).
bool solve(std::vector<double> m, std::vector<double> &b)
{
    // The matrix is a copy, so the caller's Hessian stays whole for negative_count; only b is
    // overwritten, with the solution.
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r) {
            pivot = std::abs(m[r * n + c]) > std::abs(m[pivot * n + c]) ? r : pivot;
        }
        // The largest entry left in the column is zero, so the matrix is singular and has no
        // unique solution.
        if (m[pivot * n + c] == 0.0) {
            return false;
        }
        for (std::size_t k = 0; k < n; ++k) {
            std::swap(m[c * n + k], m[pivot * n + k]);
        }
        std::swap(b[c], b[pivot]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = m[r * n + c] / m[c * n + c];
            for (std::size_t k = c; k < n; ++k) {
                m[r * n + k] -= f * m[c * n + k];
            }
            b[r] -= f * b[c];
        }
    }
    // Back substitution from the last row up. The test decrements r after comparing it, so the
    // unsigned index ends the loop at 0 without being used wrapped.
    for (std::size_t r = n; r-- > 0;) {
        for (std::size_t k = r + 1; k < n; ++k) {
            b[r] -= m[r * n + k] * b[k];
        }
        b[r] /= m[r * n + r];
    }
    return true;
}

// Negative pivots of the Hessian's LDL^T: its count of negative eigenvalues.
int negative_count(std::vector<double> h, std::size_t n)
{
    // The rows are eliminated without swaps, since swapping rows alone would change the signs
    // being counted. For {2, 3; 3, 1} the pivots are 2 and 1 - 1.5 * 3 = -3.5: one negative, a
    // saddle.
    int negative = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const double pivot = h[c * n + c];
        negative += pivot < 0.0 ? 1 : 0;
        // The count cannot go on past a zero pivot; -1 matches neither the 0 of a minimum nor the
        // 1 of a saddle, so refine_point leaves the point alone.
        if (pivot == 0.0) {
            return -1;
        }
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = h[r * n + c] / pivot;
            for (std::size_t k = c; k < n; ++k) {
                h[r * n + k] -= f * h[c * n + k];
            }
        }
    }
    return negative;
}

// The converged point and the number of downhill directions there, by which the caller tells a
// minimum from a saddle.
struct newton_result_t {
    std::vector<double> x;
    int negative = 0;
};

// Solves Hessian * step = gradient and subtracts the step until it is tiny. The search is drawn to
// stationary points of any kind, so the caller must check the count. Nothing is returned if the
// steps run out.
std::optional<newton_result_t> newton(const library_energy_t &f, std::vector<double> x)
{
    const std::size_t d = x.size();
    const double h = difference_step;
    for (int iteration = 0; iteration < max_newton_steps; ++iteration) {
        std::vector<double> g(d);
        std::vector<double> hess(d * d);
        // Both shifts add up when a equals b, so the formula below also serves the diagonal: its
        // four points become x + 2h, x twice, and x - 2h, which gives (f(x + 2h) - 2 f(x) + f(x -
        // 2h)) / 4h^2.
        auto at = [&](std::size_t a, double da, std::size_t b, double db) {
            std::vector<double> y = x;
            y[a] += da;
            y[b] += db;
            return f(y);
        };
        for (std::size_t a = 0; a < d; ++a) {
            g[a] = (at(a, h, a, 0.0) - at(a, -h, a, 0.0)) / (2 * h);
            for (std::size_t b = a; b < d; ++b) {
                hess[a * d + b] = hess[b * d + a] =
                    (at(a, h, b, h) - at(a, h, b, -h) - at(a, -h, b, h) + at(a, -h, b, -h)) / (4 * h * h);
            }
        }
        // Holds the gradient going in and the Newton step coming out of solve.
        std::vector<double> step = g;
        if (!std::all_of(hess.begin(), hess.end(), [](double v) { return std::isfinite(v); }) || !solve(hess, step)) {
            return std::nullopt;
        }
        double largest = 0.0;
        for (std::size_t a = 0; a < d; ++a) {
            x[a] -= step[a];
            largest = std::max(largest, std::abs(step[a]));
        }
        if (largest < newton_tolerance) {
            // The Hessian belongs to the point before this last step, which was shorter than the
            // tolerance.
            return newton_result_t{x, negative_count(hess, d)};
        }
    }
    return std::nullopt;
}

// Moves the point when the search converges nearby on a point of its kind;
// returns the energy change (0 when it stays).
double refine_point(const library_energy_t &f, const vorn_surface_mod::surface_t &s, stationary_point_t &p,
                    int negative)
{
    // Only points placed by the quadratic fit are searched; others keep their place.
    if (p.refinement != vorn_surface_mod::refinement_t::quadratic_fit) {
        return 0.0;
    }
    const auto r = newton(f, p.point.coords);
    if (!r || r->negative != negative) {
        return 0.0;
    }
    for (std::size_t a = 0; a < r->x.size(); ++a) {
        // Within the fit's reach: one spacing of the grid node.
        const auto &axis = s.axis_values[a];
        // The mean spacing of the axis: 91 values from 0.8 to 2.6 give 1.8 / 90 = 0.02, so for a
        // node at c = 1.50 a result beyond 1.48 to 1.52 is dropped.
        const double spacing = (axis.back() - axis.front()) / static_cast<double>(axis.size() - 1);
        if (std::abs(r->x[a] - p.node.coords[a]) > spacing) {
            return 0.0;
        }
    }
    const double before = p.point.energy;
    const vorn_energy_t e = f.at(r->x);
    p.point.coords = r->x;
    p.point.energy = e.e_deformation;
    // The moments of the shape itself (barn units, as the scan's columns).
    p.point.q20 = s.q20.empty() ? p.point.q20 : e.q20;
    p.point.q30 = s.q30.empty() ? p.point.q30 : e.q30;
    // refine_with counts the moved points by this mark, not by the energy change, which may be 0
    // for a moved point too.
    p.refinement = vorn_surface_mod::refinement_t::newton;
    return p.point.energy - before;
}

std::size_t refine_with(const library_energy_t &f, const vorn_surface_mod::surface_t &surface, analysis_t &analysis)
{
    std::size_t moved = 0;
    for (auto &m : analysis.minima) {
        const double change = refine_point(f, surface, m, 0);
        // Depth counts up from the minimum: one that drops by 0.05 has a change of -0.05 and
        // becomes 0.05 deeper.
        m.depth -= change;
        moved += m.refinement == vorn_surface_mod::refinement_t::newton ? 1 : 0;
    }
    for (auto &s : analysis.saddles) {
        const double change = refine_point(f, surface, s, 1);
        // A raised saddle deepens the minimum at joins[1] by the same amount; a negative index
        // means there is none to adjust.
        if (s.joins[1] >= 0) {
            analysis.minima[static_cast<std::size_t>(s.joins[1])].depth += change;
        }
        moved += s.refinement == vorn_surface_mod::refinement_t::newton ? 1 : 0;
    }
    // The barriers at those points, measured from the ground state again.
    const double ground = analysis.minima.empty() ? 0.0 : analysis.minima.front().point.energy;
    for (auto &b : analysis.barriers) {
        // A barrier holds its own copy of the point, so the moved one is looked up by its node and
        // copied in again.
        const auto &list = b.is_minimum ? analysis.minima : analysis.saddles;
        for (const auto &p : list) {
            if (p.node.node == b.point.node) {
                b.point = p.point;
            }
        }
        // Without a minimum there is no ground state to measure from, and the height stays as the
        // analysis set it. Otherwise even an unmoved barrier needs a new height, as the ground
        // state may have moved.
        if (!analysis.minima.empty()) {
            b.height = b.point.energy - ground;
        }
    }
    return moved;
}

}  // namespace

// For a scan file: the nucleus and the fixed parameters come from the table. Returns 0 with the
// analysis untouched when the energy column is not e_deformation, the quantity the library energy
// is compared with, or when the definition or columns do not settle the shape.
std::size_t refine_on_library_energy(const scan_table_t &table, const table_surface_t &surface, analysis_t &analysis)
{
    const auto nucleus = nucleus_of(table.definition);
    if (surface.energy != "e_deformation" || !nucleus) {
        return 0;
    }
    const auto f = energy_over_axes(table, surface, *nucleus);
    return f ? refine_with(*f, surface.surface, analysis) : 0;
}

// For a caller that knows the nucleus and the shape vector. Each axis needs a slot, in axis order
// and inside params; the entries of params at those slots are overwritten.
std::size_t refine_on_library_energy(const nucleus_t &nucleus, const std::vector<double> &params,
                                     const std::vector<std::size_t> &axis_slots,
                                     const vorn_surface_mod::surface_t &surface, analysis_t &analysis)
{
    return refine_with(library_energy_t(nucleus, params, axis_slots), surface, analysis);
}

}  // namespace vorn_tool
