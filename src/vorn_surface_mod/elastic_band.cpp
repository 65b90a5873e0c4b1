#include "elastic_band.hpp"

#include "interpolation.hpp"

#include <algorithm>
#include <cmath>

namespace vorn_surface_mod {

namespace {

// Relaxation steps at most; the band of a grid path settles in a few hundred.
constexpr int max_band_steps = 2000;
// The first step moves no image by more than this many spacings, and no step
// by more than the largest.
constexpr double first_step = 0.05;
constexpr double largest_step = 0.5;
// A rejected step is retried at half the length, an accepted one followed by
// a longer one, up to the largest.
constexpr double step_shrink = 0.5;
constexpr double step_growth = 1.2;
// The band has settled when its largest move is below this many spacings.
constexpr double settled_move = 1e-7;
// The spring's stiffness relative to the action per unit length of the band:
// strong enough to keep the images apart, weak against the action's pull.
constexpr double spring_stiffness = 0.5;

using points_t = std::vector<std::vector<double>>;

struct context_t {
    const grid_t &grid;
    const std::vector<double> &energy;
    const std::vector<std::vector<double>> &inertia;
    double e0;
};

struct segment_t {
    double lagrangian = 0.0;     // sqrt(2 (V - E0)) sqrt(d^T M d)
    std::vector<double> d_mid;   // dL / dm
    std::vector<double> d_step;  // dL / dd
};

// L of the segment from p to q and its derivatives.
segment_t segment(const context_t &c, const std::vector<double> &p, const std::vector<double> &q)
{
    const std::size_t d = c.grid.axes();
    std::vector<double> mid(d);
    std::vector<double> step(d);
    for (std::size_t a = 0; a < d; ++a) {
        mid[a] = 0.5 * (p[a] + q[a]);
        step[a] = q[a] - p[a];
    }
    std::vector<double> grad_v;
    const double v = interpolate(c.grid, c.energy, mid, grad_v);
    // M and its derivatives along every axis, from the packed upper triangle.
    std::vector<double> m(d * d);
    std::vector<double> dm(d * d * d);
    std::vector<double> grad;
    std::size_t packed = 0;
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t j = i; j < d; ++j, ++packed) {
            const double mij = interpolate(c.grid, c.inertia[packed], mid, grad);
            m[i * d + j] = m[j * d + i] = mij;
            for (std::size_t a = 0; a < d; ++a) {
                dm[a * d * d + i * d + j] = dm[a * d * d + j * d + i] = grad[a];
            }
        }
    }
    std::vector<double> md(d, 0.0);
    double b2 = 0.0;
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t j = 0; j < d; ++j) {
            md[i] += m[i * d + j] * step[j];
        }
        b2 += step[i] * md[i];
    }
    segment_t out;
    out.d_mid.assign(d, 0.0);
    out.d_step.assign(d, 0.0);
    const double above = v - c.e0;
    const double a_term = std::sqrt(2.0 * std::max(above, 0.0));
    const double b_term = std::sqrt(std::max(b2, 0.0));
    out.lagrangian = std::isnan(v) || std::isnan(b2) ? std::nan("") : a_term * b_term;
    if (!(a_term > 0.0) || !(b_term > 0.0)) {
        return out;  // at or below E0, or a null step: no pull
    }
    for (std::size_t a = 0; a < d; ++a) {
        double dmd = 0.0;  // d^T (dM / dm_a) d
        for (std::size_t i = 0; i < d; ++i) {
            for (std::size_t j = 0; j < d; ++j) {
                dmd += step[i] * dm[a * d * d + i * d + j] * step[j];
            }
        }
        out.d_mid[a] = grad_v[a] / a_term * b_term + a_term * dmd / (2.0 * b_term);
        out.d_step[a] = a_term * md[a] / b_term;
    }
    return out;
}

// The action and its gradient by image, in the axes' units.
double action_and_gradient(const context_t &c, const points_t &points, points_t &gradient)
{
    const std::size_t d = c.grid.axes();
    gradient.assign(points.size(), std::vector<double>(d, 0.0));
    double action = 0.0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const segment_t s = segment(c, points[k], points[k + 1]);
        action += s.lagrangian;
        for (std::size_t a = 0; a < d; ++a) {
            gradient[k][a] += 0.5 * s.d_mid[a] - s.d_step[a];
            gradient[k + 1][a] += 0.5 * s.d_mid[a] + s.d_step[a];
        }
    }
    return action;
}

double norm(const std::vector<double> &v)
{
    double sum = 0.0;
    for (const double x : v) {
        sum += x * x;
    }
    return std::sqrt(sum);
}

// The images in units of the spacings.
points_t scaled(const grid_t &grid, const points_t &points, bool to_spacings)
{
    points_t out = points;
    for (auto &p : out) {
        for (std::size_t a = 0; a < p.size(); ++a) {
            p[a] = to_spacings ? p[a] / grid.spacing(a) : p[a] * grid.spacing(a);
        }
    }
    return out;
}

// The NEB force on every interior image, in units of the spacings.
points_t band_forces(const grid_t &grid, const points_t &u, const points_t &gradient, double action)
{
    const std::size_t d = grid.axes();
    double length = 0.0;
    for (std::size_t k = 0; k + 1 < u.size(); ++k) {
        std::vector<double> step(d);
        for (std::size_t a = 0; a < d; ++a) {
            step[a] = u[k + 1][a] - u[k][a];
        }
        length += norm(step);
    }
    const double stiffness = length > 0.0 ? spring_stiffness * action / length : 0.0;
    points_t force(u.size(), std::vector<double>(d, 0.0));
    for (std::size_t k = 1; k + 1 < u.size(); ++k) {
        std::vector<double> tangent(d);
        std::vector<double> g(d);
        std::vector<double> ahead(d);
        std::vector<double> behind(d);
        for (std::size_t a = 0; a < d; ++a) {
            tangent[a] = u[k + 1][a] - u[k - 1][a];
            g[a] = std::isfinite(gradient[k][a]) ? gradient[k][a] * grid.spacing(a) : 0.0;
            ahead[a] = u[k + 1][a] - u[k][a];
            behind[a] = u[k][a] - u[k - 1][a];
        }
        const double t = norm(tangent);
        if (!(t > 0.0)) {
            continue;
        }
        double along = 0.0;
        for (std::size_t a = 0; a < d; ++a) {
            tangent[a] /= t;
            along += g[a] * tangent[a];
        }
        const double spring = stiffness * (norm(ahead) - norm(behind));
        for (std::size_t a = 0; a < d; ++a) {
            force[k][a] = -(g[a] - along * tangent[a]) + spring * tangent[a];
        }
    }
    return force;
}

// The images moved by `length` times the forces, kept inside the grid.
points_t moved(const grid_t &grid, const points_t &u, const points_t &force, double length)
{
    points_t out = u;
    for (std::size_t k = 1; k + 1 < u.size(); ++k) {
        for (std::size_t a = 0; a < grid.axes(); ++a) {
            const double lo = grid.values(a).front() / grid.spacing(a);
            const double hi = grid.values(a).back() / grid.spacing(a);
            out[k][a] = std::clamp(u[k][a] + length * force[k][a], lo, hi);
        }
    }
    return out;
}

double largest_force(const points_t &force)
{
    double most = 0.0;
    for (const auto &f : force) {
        most = std::max(most, norm(f));
    }
    return most;
}

}  // namespace

double band_action(const grid_t &grid, const std::vector<double> &energy,
                   const std::vector<std::vector<double>> &inertia, const points_t &points, double e0)
{
    points_t unused;
    return action_and_gradient({grid, energy, inertia, e0}, points, unused);
}

band_t relax_action_path(const grid_t &grid, const std::vector<double> &energy,
                         const std::vector<std::vector<double>> &inertia, const std::vector<node_t> &nodes, double e0)
{
    const context_t c{grid, energy, inertia, e0};
    band_t band;
    for (const node_t n : nodes) {
        band.points.push_back(grid.coords(n));
    }
    points_t gradient;
    band.action = action_and_gradient(c, band.points, gradient);
    if (band.points.size() < 3 || !std::isfinite(band.action)) {
        return band;
    }
    points_t u = scaled(grid, band.points, true);
    double step_length = 0.0;  // in spacings per unit force
    for (int iteration = 0; iteration < max_band_steps; ++iteration) {
        const points_t force = band_forces(grid, u, gradient, band.action);
        const double most = largest_force(force);
        if (!(most > 0.0)) {
            break;
        }
        step_length = step_length > 0.0 ? std::min(step_length, largest_step / most) : first_step / most;
        const points_t trial = moved(grid, u, force, step_length);
        const points_t trial_points = scaled(grid, trial, false);
        points_t trial_gradient;
        const double trial_action = action_and_gradient(c, trial_points, trial_gradient);
        if (!(trial_action <= band.action)) {
            step_length *= step_shrink;
            if (step_length * most < settled_move) {
                break;
            }
            continue;
        }
        u = trial;
        band.points = trial_points;
        band.action = trial_action;
        gradient = std::move(trial_gradient);
        if (step_length * most < settled_move) {
            break;
        }
        step_length *= step_growth;
    }
    return band;
}

}  // namespace vorn_surface_mod
