// Analytic surfaces sampled on grids, and a Newton search for their
// stationary points written independently of the library (central finite
// differences of the function itself), to check the analysis against.
#ifndef VORN_SURFACE_TEST_SUPPORT_HPP
#define VORN_SURFACE_TEST_SUPPORT_HPP

#include <vorn_surface.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace surface_test {

using function_t = std::function<double(const std::vector<double> &)>;

struct axis_t {
    std::string name;
    double lo;
    double hi;
    std::size_t count;
};

inline std::vector<double> linspace(const axis_t &a)
{
    std::vector<double> v(a.count);
    for (std::size_t i = 0; i < a.count; ++i) {
        v[i] = a.lo + (a.hi - a.lo) * static_cast<double>(i) / static_cast<double>(a.count - 1);
    }
    return v;
}

// The function on the grid, first axis slowest.
inline vorn_surface_mod::surface_t sample(const std::vector<axis_t> &axes, const function_t &f)
{
    vorn_surface_mod::surface_t s;
    std::size_t points = 1;
    for (const auto &a : axes) {
        s.axis_names.push_back(a.name);
        s.axis_values.push_back(linspace(a));
        points *= a.count;
    }
    s.energy.resize(points);
    std::vector<double> x(axes.size());
    for (std::size_t n = 0; n < points; ++n) {
        std::size_t rest = n;
        for (std::size_t a = axes.size(); a-- > 0;) {
            x[a] = s.axis_values[a][rest % axes[a].count];
            rest /= axes[a].count;
        }
        s.energy[n] = f(x);
    }
    return s;
}

// Gradient and Hessian by central differences with step h.
inline void derivatives(const function_t &f, const std::vector<double> &x, double h, std::vector<double> &g,
                        std::vector<double> &hess)
{
    const std::size_t d = x.size();
    g.assign(d, 0.0);
    hess.assign(d * d, 0.0);
    auto at = [&](std::size_t a, double da, std::size_t b, double db) {
        std::vector<double> y = x;
        y[a] += da;
        y[b] += db;
        return f(y);
    };
    for (std::size_t a = 0; a < d; ++a) {
        g[a] = (at(a, h, a, 0) - at(a, -h, a, 0)) / (2 * h);
        for (std::size_t b = 0; b < d; ++b) {
            hess[a * d + b] = (at(a, h, b, h) - at(a, h, b, -h) - at(a, -h, b, h) + at(a, -h, b, -h)) / (4 * h * h);
        }
    }
}

// Newton's method on the gradient from `x`: the stationary point near it.
inline std::vector<double> newton_stationary(const function_t &f, std::vector<double> x, double h = 1e-5)
{
    const std::size_t d = x.size();
    for (int iteration = 0; iteration < 50; ++iteration) {
        std::vector<double> g;
        std::vector<double> hess;
        derivatives(f, x, h, g, hess);
        // Gaussian elimination of hess * dx = -g (small d, no pivoting needed near a nondegenerate point).
        std::vector<double> r = g;
        for (std::size_t c = 0; c < d; ++c) {
            for (std::size_t row = c + 1; row < d; ++row) {
                const double m = hess[row * d + c] / hess[c * d + c];
                for (std::size_t k = c; k < d; ++k) {
                    hess[row * d + k] -= m * hess[c * d + k];
                }
                r[row] -= m * r[c];
            }
        }
        std::vector<double> dx(d);
        for (std::size_t row = d; row-- > 0;) {
            double sum = r[row];
            for (std::size_t k = row + 1; k < d; ++k) {
                sum -= hess[row * d + k] * dx[k];
            }
            dx[row] = sum / hess[row * d + row];
        }
        double step = 0.0;
        for (std::size_t a = 0; a < d; ++a) {
            x[a] -= dx[a];
            step = std::max(step, std::abs(dx[a]));
        }
        if (step < 1e-12) {
            break;
        }
    }
    return x;
}

}  // namespace surface_test

#endif  // VORN_SURFACE_TEST_SUPPORT_HPP
