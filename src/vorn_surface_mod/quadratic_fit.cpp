#include "quadratic_fit.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorn_surface_mod {

namespace {

// A pivot below this fraction of the largest one makes a system singular: a
// flat direction (a plateau) has no stationary point to refine.
constexpr double singular_pivot = 1e-12;

// Recentring steps before the fit gives up: a stationary point more than a
// few spacings from where the grid put it is not the grid's.
constexpr int max_recentring = 4;

// The fit is trusted within this many spacings of its centre (the stencil's
// reach); within half a spacing its centre is the nearest node, and further
// out the fit moves to the node nearer the stationary point.
constexpr double fit_reach = 1.0;
constexpr double nearest_node_reach = 0.5;

// Jacobi sweeps; each squares the off-diagonal norm, so a few suffice.
constexpr int max_jacobi_sweeps = 64;
constexpr double jacobi_tolerance = 1e-15;

// The monomials of a quadratic in D variables: 1, u_a, then u_a u_b for a <= b.
std::size_t monomial_count(std::size_t d) { return 1 + d + d * (d + 1) / 2; }

void monomials(const std::vector<double> &u, std::vector<double> &out)
{
    out.clear();
    out.push_back(1.0);
    out.insert(out.end(), u.begin(), u.end());
    for (std::size_t a = 0; a < u.size(); ++a) {
        for (std::size_t b = a; b < u.size(); ++b) {
            out.push_back(u[a] * u[b]);
        }
    }
}

struct quadratic_t {
    double value = 0.0;
    std::vector<double> gradient;  // in spacing units
    std::vector<double> hessian;   // D x D, spacing units
};

// The least-squares quadratic through the stencil of `centre`, in offsets
// scaled by the spacings; nothing when a stencil node is a wall or beyond the
// grid, or the normal equations are singular.
std::optional<quadratic_t> fit_quadratic(const grid_t &grid, const std::vector<double> &energy, node_t centre)
{
    const std::size_t d = grid.axes();
    if (grid.on_edge(centre) || std::isnan(energy[centre])) {
        return std::nullopt;
    }
    const std::size_t k = monomial_count(d);
    std::vector<double> normal(k * k, 0.0);
    std::vector<double> rhs(k, 0.0);
    std::vector<double> u(d);
    std::vector<double> m;
    bool wall = false;
    auto add = [&](node_t q) {
        if (std::isnan(energy[q])) {
            wall = true;
            return;
        }
        for (std::size_t a = 0; a < d; ++a) {
            u[a] = (grid.coord(q, a) - grid.coord(centre, a)) / grid.spacing(a);
        }
        monomials(u, m);
        for (std::size_t i = 0; i < k; ++i) {
            rhs[i] += m[i] * energy[q];
            for (std::size_t j = 0; j < k; ++j) {
                normal[i * k + j] += m[i] * m[j];
            }
        }
    };
    add(centre);
    grid.for_each_neighbour(centre, add);
    if (wall || !solve_linear(normal, rhs, k)) {
        return std::nullopt;
    }
    quadratic_t q;
    q.value = rhs[0];
    q.gradient.assign(rhs.begin() + 1, rhs.begin() + 1 + static_cast<std::ptrdiff_t>(d));
    q.hessian.assign(d * d, 0.0);
    std::size_t at = 1 + d;
    for (std::size_t a = 0; a < d; ++a) {
        for (std::size_t b = a; b < d; ++b, ++at) {
            // u_a^2 carries H_aa / 2; u_a u_b (a < b) carries H_ab.
            const double h = a == b ? 2.0 * rhs[at] : rhs[at];
            q.hessian[a * d + b] = h;
            q.hessian[b * d + a] = h;
        }
    }
    return q;
}

refined_point_t describe(const grid_t &grid, node_t centre, const quadratic_t &q, const std::vector<double> &step)
{
    const std::size_t d = grid.axes();
    refined_point_t out;
    out.coords.resize(d);
    double linear = 0.0;
    double quadratic = 0.0;
    for (std::size_t a = 0; a < d; ++a) {
        out.coords[a] = grid.coord(centre, a) + step[a] * grid.spacing(a);
        linear += q.gradient[a] * step[a];
        for (std::size_t b = 0; b < d; ++b) {
            quadratic += step[a] * q.hessian[a * d + b] * step[b];
        }
    }
    out.energy = q.value + linear + 0.5 * quadratic;
    // The Hessian in the axes' own units: H_ab / (h_a h_b).
    std::vector<double> physical(d * d);
    for (std::size_t a = 0; a < d; ++a) {
        for (std::size_t b = 0; b < d; ++b) {
            physical[a * d + b] = q.hessian[a * d + b] / (grid.spacing(a) * grid.spacing(b));
        }
    }
    std::vector<double> vectors;
    symmetric_eigen(physical, d, out.eigenvalues, vectors);
    out.lowest_vector.resize(d);
    for (std::size_t a = 0; a < d; ++a) {
        out.lowest_vector[a] = vectors[a * d];
    }
    // A sign convention: the direction points towards growing first axis
    // (elongation), or its first nonzero component is positive.
    const auto first = std::find_if(out.lowest_vector.begin(), out.lowest_vector.end(),
                                    [](double v) { return v != 0.0; });
    if (first != out.lowest_vector.end() && *first < 0.0) {
        for (double &v : out.lowest_vector) {
            v = -v;
        }
    }
    return out;
}

// The node `steps` (rounded to -1, 0 or 1 per axis) away, or nothing outside the grid.
std::optional<node_t> neighbour_towards(const grid_t &grid, node_t centre, const std::vector<double> &step)
{
    std::ptrdiff_t offset = 0;
    for (std::size_t a = 0; a < grid.axes(); ++a) {
        const double s = std::clamp(std::round(step[a]), -1.0, 1.0);
        const std::size_t i = grid.index(centre, a);
        if ((s < 0.0 && i == 0) || (s > 0.0 && i + 1 == grid.size(a))) {
            return std::nullopt;
        }
        offset += static_cast<std::ptrdiff_t>(s) * static_cast<std::ptrdiff_t>(grid.stride(a));
    }
    return static_cast<node_t>(static_cast<std::ptrdiff_t>(centre) + offset);
}

}  // namespace

bool solve_linear(std::vector<double> &matrix, std::vector<double> &rhs, std::size_t n)
{
    double largest = 0.0;
    for (const double v : matrix) {
        largest = std::max(largest, std::abs(v));
    }
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r) {
            if (std::abs(matrix[r * n + col]) > std::abs(matrix[pivot * n + col])) {
                pivot = r;
            }
        }
        if (!(std::abs(matrix[pivot * n + col]) > singular_pivot * largest)) {
            return false;
        }
        if (pivot != col) {
            for (std::size_t c = 0; c < n; ++c) {
                std::swap(matrix[col * n + c], matrix[pivot * n + c]);
            }
            std::swap(rhs[col], rhs[pivot]);
        }
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = matrix[r * n + col] / matrix[col * n + col];
            for (std::size_t c = col; c < n; ++c) {
                matrix[r * n + c] -= f * matrix[col * n + c];
            }
            rhs[r] -= f * rhs[col];
        }
    }
    for (std::size_t r = n; r-- > 0;) {
        double sum = rhs[r];
        for (std::size_t c = r + 1; c < n; ++c) {
            sum -= matrix[r * n + c] * rhs[c];
        }
        rhs[r] = sum / matrix[r * n + r];
    }
    return true;
}

void symmetric_eigen(std::vector<double> a, std::size_t n, std::vector<double> &values, std::vector<double> &vectors)
{
    std::vector<double> v(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        v[i * n + i] = 1.0;
    }
    for (int sweep = 0; sweep < max_jacobi_sweeps; ++sweep) {
        double off = 0.0;
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                total += a[i * n + j] * a[i * n + j];
                off += i != j ? a[i * n + j] * a[i * n + j] : 0.0;
            }
        }
        if (off <= jacobi_tolerance * jacobi_tolerance * total) {
            break;
        }
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                if (a[p * n + q] == 0.0) {
                    continue;
                }
                const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * a[p * n + q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (std::size_t k = 0; k < n; ++k) {  // columns p, q
                    const double akp = a[k * n + p];
                    const double akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {  // rows p, q
                    const double apk = a[p * n + k];
                    const double aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double vkp = v[k * n + p];
                    const double vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - s * vkq;
                    v[k * n + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return a[i * n + i] < a[j * n + j]; });
    values.resize(n);
    vectors.assign(n * n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        values[k] = a[order[k] * n + order[k]];
        for (std::size_t i = 0; i < n; ++i) {
            vectors[i * n + k] = v[i * n + order[k]];
        }
    }
}

std::optional<refined_point_t> refine_stationary_point(const grid_t &grid, const std::vector<double> &energy,
                                                       node_t node)
{
    const std::size_t d = grid.axes();
    node_t centre = node;
    for (int move = 0; move <= max_recentring; ++move) {
        const auto q = fit_quadratic(grid, energy, centre);
        if (!q) {
            return std::nullopt;
        }
        std::vector<double> h = q->hessian;
        std::vector<double> step(q->gradient);
        for (double &s : step) {
            s = -s;
        }
        if (!solve_linear(h, step, d)) {
            return std::nullopt;
        }
        const double reach = std::abs(*std::max_element(step.begin(), step.end(),
                                                        [](double x, double y) { return std::abs(x) < std::abs(y); }));
        if (reach <= nearest_node_reach) {
            return describe(grid, centre, *q, step);
        }
        if (move == max_recentring) {
            return reach <= fit_reach ? std::optional(describe(grid, centre, *q, step)) : std::nullopt;
        }
        const auto next = neighbour_towards(grid, centre, step);
        if (!next) {
            return std::nullopt;
        }
        centre = *next;
    }
    return std::nullopt;
}

}  // namespace vorn_surface_mod
