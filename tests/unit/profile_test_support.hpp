// Shared helpers for the tests of the profile model (coefficients, profile, spherical radius) and of
// the four C entries that wrap it.
//
// Two kinds of oracle live here, and the tests say which one they use:
//   - literal: the algorithms of the profile model written out once more in
//     their documented arithmetic order, for the checks to the last bit (the
//     tests are compiled with -ffp-contract=off like the library, and both call
//     the same C mathematics functions);
//   - independent: the closed-form mathematics (f in long double, composite
//     Gauss-Legendre quadrature, finite differences, bisection on the implicit
//     equation), which know nothing about the library's arithmetic order.
#ifndef VORN_TESTS_UNIT_PROFILE_TEST_SUPPORT_HPP
#define VORN_TESTS_UNIT_PROFILE_TEST_SUPPORT_HPP

#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace profile_test {

namespace vpm = vorn_parameterization_mod;

using params_t = std::vector<double>;

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kK = 0.477464829275686;  // 3/(2 pi)
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kRhoCut = 0.9999999999999991;  // 1 - 2^-50
inline constexpr double kPoleCut = 0.9999999999;       // pole cut

// A value no computation of the library produces; fills caller buffers so
// that every write shows.
inline constexpr double kSentinel = -7.25e77;
inline constexpr char kSentinelChar = '\x5a';

// Bit-for-bit equality (tells -0.0 from 0.0, equal NaNs compare equal).
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline testing::AssertionResult bits_equal(double actual, double expected) {
    if (same_bits(actual, expected)) return testing::AssertionSuccess();
    std::ostringstream os;
    os.precision(17);
    os << "actual " << actual << " (0x" << std::hex << std::bit_cast<std::uint64_t>(actual)
       << "), expected ";
    os << std::dec << expected << " (0x" << std::hex << std::bit_cast<std::uint64_t>(expected)
       << ")";
    return testing::AssertionFailure() << os.str();
}

inline std::string describe(const params_t &p) {
    std::ostringstream os;
    os.precision(17);
    os << "params = (";
    for (std::size_t i = 0; i < p.size(); ++i) os << (i ? ", " : "") << p[i];
    os << ")";
    return os.str();
}

// ---------------------------------------------------------------------------
// Literal oracle: the profile model in its documented arithmetic order
// ---------------------------------------------------------------------------
namespace literal {

// params(k), 1-based; 0 when absent.
inline double entry(const params_t &p, int k) {
    return (k >= 1 && static_cast<std::size_t>(k) <= p.size()) ? p[static_cast<std::size_t>(k - 1)]
                                                               : 0.0;
}

inline double a2(const params_t &p) {
    const int n = static_cast<int>(p.size());
    double s = 0.0;
    for (int d = 2; d <= 50; ++d) {
        if (2 * d - 1 > n) break;
        const double a = entry(p, 2 * d - 1);
        if (std::fabs(a) < 1e-30) continue;
        s = s + (d % 2 == 0 ? a : -a) / static_cast<double>(2 * d - 1);
    }
    return s;
}

inline double coefficient(const params_t &p, std::int64_t k) {
    if (k <= 1) return 0.0;
    if (k == 2) return a2(p);
    if (k - 1 > static_cast<std::int64_t>(p.size())) return 0.0;
    return p[static_cast<std::size_t>(k - 2)];
}

inline double z_shift(const params_t &p) {
    if (p.empty()) return 0.0;
    const double c = p[0];
    if (c <= 1e-10) return 0.0;
    double t = 0.0;
    for (int m = 1; m <= 50; ++m) {
        const double a = coefficient(p, 2 * m + 1);
        if (std::fabs(a) < 1e-30) continue;
        t = (m % 2 == 1 ? a : -a) / static_cast<double>(m) + t;
    }
    return (c * kK) * t;
}

inline int series_terms(const params_t &p) {
    const int n = static_cast<int>(p.size());
    return std::min((n + 2) / 2 + 1, 50);
}

inline void f_and_derivatives(const params_t &p, double u, double &f, double *df, double *d2f) {
    const int nt = series_terms(p);
    double s = 0.0;
    double d = 0.0;
    double d2 = 0.0;
    for (int i = 1; i <= nt; ++i) {
        const double ae = coefficient(p, 2 * i);
        const double ao = coefficient(p, 2 * i + 1);
        if (std::fabs(ae) < 1e-30 && std::fabs(ao) < 1e-30) continue;
        const double kc = static_cast<double>(2 * i - 1) * kHalfPi;
        const double ks = static_cast<double>(i) * kPi;
        const double sc = std::sin(u * kc);
        const double cc = std::cos(u * kc);
        const double ss = std::sin(ks * u);
        const double cs = std::cos(ks * u);
        const double tc = cc * ae;
        const double ts = ss * ao;
        s = (tc + ts) + s;
        if (df != nullptr || d2f != nullptr) d = ((ao * ks) * cs + d) - sc * (ae * kc);
        if (d2f != nullptr) d2 = d2 - ((kc * kc) * tc + (ks * ks) * ts);
    }
    f = (1.0 - u * u) - s;
    if (df != nullptr) *df = -((u + u) + d);
    if (d2f != nullptr) *d2f = -2.0 - d2;
}

inline double profile_f_value(const params_t &p, double u) {
    double f = 0.0;
    f_and_derivatives(p, u, f, nullptr, nullptr);
    return f;
}

inline void rho_at_z(const params_t &p, double z, double zs, double &rho, double *drho) {
    rho = 0.0;
    if (drho != nullptr) *drho = 0.0;
    if (p.empty()) return;
    const double c = p[0];
    if (c <= 1e-10) return;
    const double ic = 1.0 / c;
    const double u = (z - zs) * ic;
    if (std::fabs(u) >= kRhoCut) return;
    double f = 0.0;
    if (drho != nullptr) {
        double df = 0.0;
        f_and_derivatives(p, u, f, &df, nullptr);
        if (f > 0.0) {
            rho = std::sqrt(ic * f);
            *drho = df / ((c + c) * std::sqrt(c * f));
        }
    } else {
        f_and_derivatives(p, u, f, nullptr, nullptr);
        if (f > 0.0) rho = std::sqrt(f * ic);
    }
}

// compute_vorn_radius_and_derivative_s for the record of (params, zs).
inline void radius(const params_t &full, double zs, double ct, double &r, double &dr) {
    const params_t p(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min<std::size_t>(full.size(), 50)));
    dr = 0.0;
    if (p.empty() || p[0] <= 1e-10) {
        r = 1.0;
        return;
    }
    const double c = p[0];
    const double top = zs + c;
    if (ct > kPoleCut) {
        r = top;
        return;
    }
    const double bottom = std::fabs(zs - c);
    if (ct < -kPoleCut) {
        r = bottom;
        return;
    }
    const double st = std::sqrt(std::max(1.0 - ct * ct, 0.0));
    double hi = 2.0 * std::max(top, bottom);
    for (int k = 0; k < 8; ++k) {
        double rho = 0.0;
        rho_at_z(p, ct * hi, zs, rho, nullptr);
        if (st * hi - rho > 0.0) break;
        hi = hi * 2.0;
    }
    double lo = 1e-10;
    double x = 0.5 * ((1.0 + ct) * top + (1.0 - ct) * bottom);
    x = std::max(x, 0.01);
    x = std::min(x, hi);
    for (int it = 1; it <= 50; ++it) {
        double rho = 0.0;
        double drho = 0.0;
        rho_at_z(p, ct * x, zs, rho, &drho);
        const double F = st * x - rho;
        if (std::fabs(F) < 1e-12 * std::max(1.0, x)) break;
        if (F < 0.0) {
            lo = x;
        } else {
            hi = x;
        }
        const double fp = st - ct * drho;
        double xn = 0.0;
        bool newton = false;
        if (std::fabs(fp) > 1e-14) {
            xn = x - F / fp;
            newton = true;
        }
        if (!newton || xn <= lo || xn >= hi) xn = (lo + hi) / 2.0;
        x = xn;
        if (it == 50) break;
    }
    r = x;
    double rho = 0.0;
    double drho = 0.0;
    rho_at_z(p, ct * x, zs, rho, &drho);
    const double den = st - ct * drho;
    dr = std::fabs(den) > 1e-14 ? -x * (ct + st * drho) / den : 0.0;
}

}  // namespace literal

// ---------------------------------------------------------------------------
// Independent oracle: closed-form mathematics
// ---------------------------------------------------------------------------
namespace independent {

// f(u) = 1 - u^2 - sum [a_2i cos((i - 1/2) pi u) + a_2i+1 sin(i pi u)] in long
// double over every coefficient up to a101, a2 from the volume rule.
inline long double a2(const params_t &p) {
    long double s = 0.0L;
    for (int d = 2; d <= 50; ++d) {
        const std::size_t idx = static_cast<std::size_t>(2 * d - 2);  // a_(2d) = p[2d-2]
        if (idx >= p.size()) break;
        s += ((d % 2 == 0) ? 1.0L : -1.0L) * p[idx] / (2.0L * d - 1.0L);
    }
    return s;
}

inline long double coefficient(const params_t &p, int k) {
    if (k == 2) return a2(p);
    if (k < 2 || static_cast<std::size_t>(k - 2) >= p.size()) return 0.0L;
    return p[static_cast<std::size_t>(k - 2)];
}

inline long double f(const params_t &p, long double u) {
    const long double pi = 3.141592653589793238462643383279502884L;
    long double s = 1.0L - u * u;
    for (int i = 1; i <= 50; ++i) {
        if (i >= 2 && static_cast<std::size_t>(2 * i - 2) >= p.size()) break;  // both absent
        s -= coefficient(p, 2 * i) * std::cos((i - 0.5L) * pi * u) +
             coefficient(p, 2 * i + 1) * std::sin(i * pi * u);
    }
    return s;
}

inline long double rho(const params_t &p, double z, double zs) {
    const long double c = p[0];
    const long double u = (static_cast<long double>(z) - zs) / c;
    if (std::fabs(u) >= 1.0L) return 0.0L;
    const long double fu = f(p, u);
    return fu > 0.0L ? std::sqrt(fu / c) : 0.0L;
}

// Nodes and weights of the n-point Gauss-Legendre rule on [-1, 1], by Newton
// iteration on P_n from the Chebyshev guesses.
struct gauss_rule {
    std::vector<double> x, w;
};
inline gauss_rule gauss_legendre(int n) {
    gauss_rule g{std::vector<double>(n), std::vector<double>(n)};
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < n; ++i) {
        long double x = std::cos(pi * (i + 0.75L) / (n + 0.5L));
        long double dp = 0.0L;
        for (int iter = 0; iter < 100; ++iter) {
            long double p0 = 1.0L, p1 = x;
            for (int k = 2; k <= n; ++k) {
                const long double p2 = ((2.0L * k - 1.0L) * x * p1 - (k - 1.0L) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1.0L);
            const long double dx = p1 / dp;
            x -= dx;
            if (std::fabs(dx) < 1e-19L) break;
        }
        g.x[static_cast<std::size_t>(i)] = static_cast<double>(x);
        g.w[static_cast<std::size_t>(i)] = static_cast<double>(2.0L / ((1.0L - x * x) * dp * dp));
    }
    return g;
}

// Composite Gauss-Legendre quadrature of g over [a, b]: `panels` panels of a
// 20-point rule.
template <class G>
long double integrate(G &&g, double a, double b, int panels = 64) {
    static const gauss_rule rule = gauss_legendre(20);
    long double sum = 0.0L;
    const long double h = (static_cast<long double>(b) - a) / panels;
    for (int k = 0; k < panels; ++k) {
        const long double mid = a + (k + 0.5L) * h;
        for (std::size_t j = 0; j < rule.x.size(); ++j) {
            sum += rule.w[j] * g(static_cast<double>(mid + 0.5L * h * rule.x[j])) * (0.5L * h);
        }
    }
    return sum;
}

// Spheroid of elongation c: rho^2 = (1 - (z/c)^2)/c, so
// R(theta) = 1/sqrt(c sin^2 + cos^2/c^2) and dR/dtheta = -R^3 sin cos (c - 1/c^2).
inline double spheroid_r(double c, double theta) {
    const long double s = std::sin(static_cast<long double>(theta));
    const long double k = std::cos(static_cast<long double>(theta));
    return static_cast<double>(1.0L / std::sqrt(c * s * s + k * k / (c * c)));
}
inline double spheroid_dr(double c, double theta) {
    const long double s = std::sin(static_cast<long double>(theta));
    const long double k = std::cos(static_cast<long double>(theta));
    const long double r = 1.0L / std::sqrt(c * s * s + k * k / (c * c));
    return static_cast<double>(-r * r * r * s * k * (c - 1.0L / (c * c)));
}

// Unit sphere centred at z = s: R = s cos + sqrt(1 - s^2 sin^2).
inline double shifted_sphere_r(double s, double theta) {
    const long double sn = std::sin(static_cast<long double>(theta));
    const long double cs = std::cos(static_cast<long double>(theta));
    return static_cast<double>(s * cs + std::sqrt(1.0L - s * s * sn * sn));
}
inline double shifted_sphere_dr(double s, double theta) {
    const long double sn = std::sin(static_cast<long double>(theta));
    const long double cs = std::cos(static_cast<long double>(theta));
    return static_cast<double>(-s * sn - s * s * sn * cs / std::sqrt(1.0L - s * s * sn * sn));
}

// Root of R sin(theta) = rho(R cos(theta)) by plain bisection with the closed
// form profile, for a shape that is star-convex about the origin.
inline double radius_by_bisection(const params_t &p, double zs, double theta) {
    const long double st = std::sin(static_cast<long double>(theta));
    const long double ct = std::cos(static_cast<long double>(theta));
    auto F = [&](long double r) {
        return r * st - rho(p, static_cast<double>(r * ct), zs);
    };
    long double lo = 0.0L;
    long double hi = 1.0L;
    while (F(hi) <= 0.0L) hi *= 2.0L;
    for (int i = 0; i < 200; ++i) {
        const long double mid = 0.5L * (lo + hi);
        (F(mid) < 0.0L ? lo : hi) = mid;
    }
    return static_cast<double>(0.5L * (lo + hi));
}

}  // namespace independent

// How far a returned radius may lie from the true root: the iteration stops
// once |F(R)| < 1e-12 max(1, R), which leaves R within about that residual
// over |F'(R)| = |sin - cos drho/dz| of the root (plus rounding).
inline double radius_tolerance(const params_t &p, double z_shift, double cos_theta, double r) {
    const double st = std::sqrt(std::max(1.0 - cos_theta * cos_theta, 0.0));
    double rho = 0.0;
    double drho = 0.0;
    vpm::compute_rho_at_z_s(p, r * cos_theta, z_shift, rho, &drho);
    const double fp = std::fabs(st - cos_theta * drho);
    return 1.05e-12 * std::max(1.0, std::fabs(r)) / fp + 8e-16 * std::fabs(r);
}

// ---------------------------------------------------------------------------
// Random shapes with a fixed seed
// ---------------------------------------------------------------------------

struct random_shape_options {
    int max_coefficients = 9;     // coefficients after c: a3 .. a(max+2)
    double c_min = 0.7;
    double c_max = 2.2;
    double amplitude = 0.12;      // a_k drawn from [-amplitude, amplitude] * 3/k
    bool star_convex = false;     // also demand star-convexity about the origin
};

// f(u)/(1 - u^2) well above 0 on (-1, 1): f is then positive inside and the
// shape closes only at its tips.
inline bool profile_positive(const params_t &p) {
    for (int i = 1; i < 2000; ++i) {
        const long double u = -1.0L + i / 1000.0L;
        if (independent::f(p, u) / (1.0L - u * u) < 0.05L) return false;
    }
    return true;
}

// Star-convexity about the origin of the shape centred at zs: the ray from the
// origin leaves the surface once, i.e. (z d rho/dz - rho) < 0 inside.
inline bool star_convex_about(const params_t &p, double zs) {
    const double c = p[0];
    for (int i = 1; i < 400; ++i) {
        const double z = zs - c + 2.0 * c * i / 400.0;
        const double h = 1e-6 * c;
        const long double d =
            (independent::rho(p, z + h, zs) - independent::rho(p, z - h, zs)) / (2.0L * h);
        if (z * d - independent::rho(p, z, zs) > -0.02L) return false;
    }
    return true;
}

// `count` random shapes with positive f, reproducibly from `seed`.
inline std::vector<params_t> random_shapes(int count, std::uint64_t seed,
                                           random_shape_options opt = {}) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<params_t> shapes;
    while (static_cast<int>(shapes.size()) < count) {
        params_t p;
        p.push_back(opt.c_min + (opt.c_max - opt.c_min) * unit(gen));
        const int n = 1 + static_cast<int>(unit(gen) * opt.max_coefficients);
        for (int k = 3; k < 3 + n; ++k) {
            p.push_back((2.0 * unit(gen) - 1.0) * opt.amplitude * 3.0 / k);
        }
        if (!profile_positive(p)) continue;
        if (opt.star_convex && !star_convex_about(p, vpm::compute_vorn_z_shift_f(p))) continue;
        shapes.push_back(p);
    }
    return shapes;
}

// ---------------------------------------------------------------------------
// Caller buffers
// ---------------------------------------------------------------------------

// `count` doubles followed by `guard` more, all holding the sentinel.
inline std::vector<double> sentinel_doubles(int count, int guard = 8) {
    return std::vector<double>(static_cast<std::size_t>(std::max(count, 0) + guard), kSentinel);
}

inline testing::AssertionResult all_sentinel(const std::vector<double> &v, std::size_t from = 0) {
    for (std::size_t i = from; i < v.size(); ++i) {
        if (!same_bits(v[i], kSentinel)) {
            return testing::AssertionFailure() << "element " << i << " was written: " << v[i];
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult all_zero(const std::vector<double> &v, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!same_bits(v[i], 0.0)) {
            return testing::AssertionFailure() << "element " << i << " is " << v[i] << ", not +0.0";
        }
    }
    return testing::AssertionSuccess();
}

// A C message buffer of `capacity` bytes plus guard bytes, all sentinel.
class c_message {
public:
    explicit c_message(int capacity)
        : bytes_(static_cast<std::size_t>(std::max(capacity, 0)) + 32, kSentinelChar) {}
    char *data() { return bytes_.data(); }
    // Exactly `expected`, then NUL, then nothing written after the NUL.
    [[nodiscard]] testing::AssertionResult holds(const std::string &expected) const {
        const std::size_t k = expected.size();
        if (std::memcmp(bytes_.data(), expected.data(), k) != 0 || bytes_[k] != '\0') {
            const auto nul = std::find(bytes_.begin(), bytes_.end(), '\0');
            return testing::AssertionFailure()
                   << "buffer holds \"" << std::string(bytes_.begin(), nul) << "\", expected \""
                   << expected << "\"";
        }
        for (std::size_t i = k + 1; i < bytes_.size(); ++i) {
            if (bytes_[i] != kSentinelChar) {
                return testing::AssertionFailure()
                       << "byte " << i << " after the terminator was written";
            }
        }
        return testing::AssertionSuccess();
    }
    [[nodiscard]] bool untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](char ch) { return ch == kSentinelChar; });
    }

private:
    std::vector<char> bytes_;
};

// The message rule: trailing blanks dropped, cut to msg_len - 1.
inline std::string message_rule(const std::string &text, int msg_len) {
    std::string s = text;
    const auto last = s.find_last_not_of(' ');
    s = last == std::string::npos ? std::string() : s.substr(0, last + 1);
    if (static_cast<int>(s.size()) > msg_len - 1) s.resize(static_cast<std::size_t>(msg_len - 1));
    return s;
}

}  // namespace profile_test

#endif  // VORN_TESTS_UNIT_PROFILE_TEST_SUPPORT_HPP
