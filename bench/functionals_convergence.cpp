// Convergence study of the shape functionals B_s, B_c and B_k: every rule of
// the quadrature (surface, Coulomb outer, Coulomb inner) doubled together,
// from 8 to 1024 nodes, on a fixed set of shapes, and the library's own rules
// against the most refined level; then B_c of the library and of the most
// refined level against an independent quadrature of the same double
// integral (Gauss-Legendre panels: the outer variable on 64 equal panels,
// the inner one on panels halving towards its singular point, the profile
// from the exact public f(u), K and E in Legendre's form), which shares
// neither the graded rules nor the outer rule's placement with the library.
// Prints the Markdown tables of docs/functionals_convergence.md:
//
//   cmake --preset bench && cmake --build --preset bench --target functionals_convergence
//   build/bench/bench/functionals_convergence > docs/functionals_convergence.md
//
// Every shape is checked with the library's validation first (status 0).
#include "gauss_legendre.hpp"
#include "shape_functionals_internal.hpp"

#include <vorn_parameterization.hpp>

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/ellint_2.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

namespace core = vorn_parameterization_mod;
namespace detail = vorn_parameterization_mod::detail;

using rule_t = std::vector<detail::gauss_legendre_pair_t>;

// The n-node Gauss-Legendre rule, worked out at run time by the library's own
// (compile-time capable) construction.
rule_t rule(std::size_t n) {
    rule_t pairs;
    for (std::size_t k = 1; k <= n / 2; ++k) pairs.push_back(detail::gauss_legendre::pair(n, k));
    return pairs;
}

struct named_shape_t {
    std::string name;
    std::vector<double> params;
};

// Random vector of n_params entries: c in [1.2, 2.2], coefficients decaying
// like 1/k from an amplitude that keeps most draws valid; the first valid
// draw of the seed is taken.
std::vector<double> random_shape(std::size_t n_params, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (;;) {
        std::vector<double> p{1.7 + 0.5 * unit(engine)};
        for (std::size_t k = 1; k < n_params; ++k) {
            p.push_back(0.08 * unit(engine) / static_cast<double>(k));
        }
        core::vorn_shape_functionals_t b;
        std::int32_t status = 0;
        std::array<char, 256> msg{};
        core::compute_vorn_shape_functionals_s(p, b, status, msg);
        if (status == 0) return p;
    }
}

std::vector<named_shape_t> shapes() {
    return {
        {"sphere (1)", {1.0}},
        {"prolate spheroid (1.5)", {1.5}},
        {"oblate spheroid (0.7)", {0.7}},
        {"flat spheroid (0.1): refined beyond its tier", {0.1}},
        {"long spheroid (10): refined beyond its tier", {10.0}},
        {"U-236 barrier region (1.5, 0, 0.05)", {1.5, 0.0, 0.05}},
        {"asymmetric, 5 entries (1.6, 0.05, 0.25, 0.02, 0.05)", {1.6, 0.05, 0.25, 0.02, 0.05}},
        {"neck (2.2, 0, 0.5): neck radius 0.39", {2.2, 0.0, 0.5}},
        {"neck (2.4, 0, 0.6): neck radius 0.29", {2.4, 0.0, 0.6}},
        {"neck (2, 0, 0.6): neck radius 0.32", {2.0, 0.0, 0.6}},
        {"neck (2, 0, 0.6, 0, 0.02): neck radius 0.30", {2.0, 0.0, 0.6, 0.0, 0.02}},
        {"neck (2, 0, 0.6, 0, 0.03): neck radius 0.30", {2.0, 0.0, 0.6, 0.0, 0.03}},
        {"asymmetric neck (2, 0.2, 0.6): neck radius 0.30", {2.0, 0.2, 0.6}},
        {"thin neck (2.6, 0, 0.7): neck radius 0.16", {2.6, 0.0, 0.7}},
        {"random, 10 entries (seed 5)", random_shape(10, 5)},
        {"random, 20 entries (seed 1)", random_shape(20, 1)},
        {"random, 20 entries (seed 2)", random_shape(20, 2)},
        {"random, 50 entries (seed 3)", random_shape(50, 3)},
        {"random, 51 entries (seed 4)", random_shape(51, 4)},
    };
}

core::vorn_shape_functionals_t at_level(const std::vector<double> &params, std::size_t n) {
    const rule_t r = rule(n);
    return detail::integrate_shape_functionals(params, {r, r, r});
}

double relative(double value, double reference) {
    return std::fabs(value - reference) / std::fabs(reference);
}

// ---------------------------------------------------------------------------
// The independent quadrature of B_c
// ---------------------------------------------------------------------------

struct ring_t {
    double w, dw, rho, z;  // rho^2, d rho^2/dz, rho, z - z_shift
};

ring_t ring_at(const std::vector<double> &params, double u) {
    double f = 0.0;
    double df = 0.0;
    core::compute_vorn_f_and_derivatives_s(params, u, f, &df);
    const double c = params[0];
    const double w = std::max(f, 0.0) / c;
    return {w, df / (c * c), std::sqrt(w), c * u};
}

constexpr double coincident_m1 = 1e-15;

// G of the two rings, K and E from Legendre's forms.
double independent_kernel(const ring_t &a, const ring_t &b) {
    const double h = a.z - b.z;
    const double s = h * h + (a.rho + b.rho) * (a.rho + b.rho);
    const double m1 = (h * h + (a.rho - b.rho) * (a.rho - b.rho)) / s;
    const double root_s = std::sqrt(s);
    const double p = 0.25 * a.dw * b.dw;
    // Within rounding of the singular point k rounds to 1: there the limit
    // E = 1, m_1 K = 0 is off by m_1 ln m_1 < 4e-14, on a sliver of nodes.
    if (m1 < coincident_m1) {
        return -s * root_s + 12.0 * root_s * p;
    }
    // In long double: for far rings (small k) the bracket is of order k^4
    // and cancels that many digits.
    const long double m1l = m1;
    const long double k = std::sqrt(std::min(4.0L * a.rho * b.rho / s, 1.0L));
    const long double big_k = boost::math::ellint_1(k);
    const long double big_e = boost::math::ellint_2(k);
    const long double bracket = 2.0L * m1l * big_k - (1.0L + m1l) * big_e;
    return static_cast<double>(s * root_s * bracket + 12.0L * root_s * p * big_e);
}

// 30-point Gauss-Legendre on [a, b].
template <class F>
double panel(F &&f, double a, double b) {
    return boost::math::quadrature::gauss<double, 30>::integrate(f, a, b);
}

// Panels no wider than this resolve the highest series term (50 pi u: 25
// periods over a unit of u) with 30 nodes each; next to the singular point
// the inner panels halve down to 2^-50 of this width.
constexpr double independent_panel_width = 1.0 / 32.0;
constexpr int independent_outer_panels = 64;
constexpr int independent_inner_halvings = 50;

double independent_coulomb(const std::vector<double> &params) {
    const double c = params[0];
    auto outer = [&](double u) {
        const ring_t a = ring_at(params, u);
        auto inner = [&](double u2) { return independent_kernel(a, ring_at(params, u2)); };
        double sum = 0.0;
        for (const double direction : {1.0, -1.0}) {
            double far = 1.0 - direction * u;
            int halvings = 0;
            while (far > 0.0) {
                double near = far > independent_panel_width ? far - independent_panel_width : 0.5 * far;
                if (far <= independent_panel_width && ++halvings == independent_inner_halvings) {
                    near = 0.0;
                }
                const double x1 = u + direction * near;
                const double x2 = u + direction * far;
                sum += panel(inner, std::min(x1, x2), std::max(x1, x2));
                far = near;
            }
        }
        return sum;
    };
    double total = 0.0;
    for (int k = 0; k < independent_outer_panels; ++k) {
        const double a = -1.0 + 2.0 * k / independent_outer_panels;
        const double b = -1.0 + 2.0 * (k + 1) / independent_outer_panels;
        total += panel(outer, a, b);
    }
    return -5.0 * c * c * total / (32.0 * 3.141592653589793);
}

}  // namespace

int main() {
    constexpr std::array<std::size_t, 8> levels{8, 16, 32, 64, 128, 256, 512, 1024};
    std::printf("# Convergence of the shape functionals\n\n");
    std::printf("Generated by `bench/functionals_convergence.cpp`.  Each row doubles every\n"
                "rule (surface, Coulomb outer, Coulomb inner half) to n nodes; each entry is\n"
                "|B(n) - B(1024)| / B(1024).  \"tier\" is the compiled rules the library\n"
                "starts from for that vector, \"library\" what compute_vorn_shape_functionals_s\n"
                "returns: the tier, checked by the doubled surface rule and refined where it\n"
                "moves (docs/physics.md).  \"independent\" compares B_c with an\n"
                "independent quadrature of the same double integral (Gauss-Legendre\n"
                "panels: 64 equal ones in the outer variable, panels halving towards the\n"
                "singular point in the inner one, K and E in Legendre's form).\n\n");
    for (const named_shape_t &shape : shapes()) {
        core::vorn_shape_functionals_t library;
        std::int32_t status = 0;
        std::array<char, 256> msg{};
        core::compute_vorn_shape_functionals_s(shape.params, library, status, msg);
        if (status != 0) {
            std::printf("## %s: rejected (status %d)\n\n", shape.name.c_str(), status);
            continue;
        }
        const core::vorn_shape_functionals_t reference = at_level(shape.params, levels.back());
        std::printf("## %s\n\nB_s = %.16f, B_c = %.16f, B_k = %.16f\n\n", shape.name.c_str(),
                    reference.b_surface, reference.b_coulomb, reference.b_curvature);
        std::printf("| n | B_s | B_c | B_k |\n|---:|---:|---:|---:|\n");
        for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
            const core::vorn_shape_functionals_t b = at_level(shape.params, levels[i]);
            std::printf("| %zu | %.1e | %.1e | %.1e |\n", levels[i],
                        relative(b.b_surface, reference.b_surface),
                        relative(b.b_coulomb, reference.b_coulomb),
                        relative(b.b_curvature, reference.b_curvature));
        }
        const core::vorn_shape_functionals_t tier = detail::integrate_shape_functionals(
            shape.params, detail::library_rules(detail::highest_series_term(shape.params)));
        std::printf("| tier | %.1e | %.1e | %.1e |\n", relative(tier.b_surface, reference.b_surface),
                    relative(tier.b_coulomb, reference.b_coulomb),
                    relative(tier.b_curvature, reference.b_curvature));
        std::printf("| library | %.1e | %.1e | %.1e |\n",
                    relative(library.b_surface, reference.b_surface),
                    relative(library.b_coulomb, reference.b_coulomb),
                    relative(library.b_curvature, reference.b_curvature));
        const double independent = independent_coulomb(shape.params);
        std::printf("\nIndependent B_c = %.16f: library %.1e, n = 1024 %.1e.\n\n", independent,
                    relative(library.b_coulomb, independent), relative(reference.b_coulomb, independent));
    }
    return 0;
}
