// Shape functionals of the liquid drop, each relative to the sphere of equal
// volume (lengths in R0, so the sphere has radius 1):
//
//   B_s = S / (4 pi)                          surface area
//   B_c = E_C / E_C(sphere)                   Coulomb self-energy, uniform charge
//   B_k = (1 / (8 pi)) * closed integral of (1/R_1 + 1/R_2) dS    curvature
//
// The shape is the solid of revolution of rho(z)^2 = w(z) = f(u)/c with
// z = c u + z_shift; none of the three depends on z_shift.  Everything is
// written with w and its z-derivatives w' = f'(u)/c^2, w'' = f''(u)/c^3,
// which are smooth up to the tips (rho itself is not: it goes like a square
// root there).
//
// Surface and curvature.  With rho rho' = w'/2 the area element is
// 2 pi sqrt(w + w'^2/4) dz, and the two principal curvatures of a surface of
// revolution, 1/R_1 = -rho''/(1 + rho'^2)^(3/2) along the meridian and
// 1/R_2 = 1/(rho sqrt(1 + rho'^2)) along the parallel, give
//   (1/R_1 + 1/R_2) dS = 2 pi (4w + 2w'^2 - 2w w'') / (4w + w'^2) dz.
// Both integrands are smooth on [-1, 1] (4w + w'^2 > 0: at a tip w = 0 and
// w' = f'(+-1)/c^2 != 0), so Gauss-Legendre converges exponentially.
//
// Coulomb.  Since the Laplacian of |r - r'| is 2/|r - r'|, the divergence
// theorem applied twice turns the six-dimensional self-energy integral into a
// double surface integral,
//   integral over V x V of 1/|r - r'| = -(1/2) double integral (n . n') |r - r'| dS dS',
// and with n dS = (rho cos phi, rho sin phi, -rho rho') dphi dz the azimuths
// integrate in closed form to complete elliptic integrals of the modulus
//   k^2 = 4 rho rho_2 / ((z - z_2)^2 + (rho + rho_2)^2),  m_1 = 1 - k^2,
// leaving the classical two-dimensional form over (z, z_2)
//   integral 1/|r - r'| = -(pi/3) double integral G dz dz_2,
//   G = s^(3/2) [2 m_1 K(k) - (1 + m_1) E(k)] + 12 s^(1/2) p p_2 E(k),
// with s = (z - z_2)^2 + (rho + rho_2)^2 and p = rho rho' = w'/2.  The sphere
// has 32 pi^2/15, hence B_c = -(5 c^2 / (32 pi)) double integral G du du_2.
//
// K and E are taken in Carlson's symmetric forms, K = R_F(0, m_1, 1) and
// E = R_F - (k^2/3) R_D(0, m_1, 1), from Boost.Math, with m_1 formed directly
// as ((z - z_2)^2 + (rho - rho_2)^2)/s so that it keeps its relative
// precision as the two points approach.
//
// The singularity at z_2 = z.  As m_1 -> 0, K = ln(4/k') + O(m_1 ln m_1) and
// E = 1 + O(m_1 ln m_1), so G is continuous but carries (z - z_2)^2 ln|z - z_2|
// times a smooth factor: a plain product rule would converge only
// algebraically.  The inner integral is therefore split at z_2 = z and each
// half mapped by u_2 = u +- L t^2 (t in [0, 1], L the length of the half).
// Under this substitution the singular part h^2 ln h dh becomes
// t^5 (ln L + 2 ln t) 2 L^3 dt, whose Gauss-Legendre error falls like n^-12,
// while the regular part stays an analytic function of t (t^3 would push the
// singular error further down but stretches the regular part more: measured,
// t^2 reaches 1e-13 with fewer nodes).  The outer
// integrand, the Coulomb potential of |r - r'| averaged over a ring, is
// smooth in u (the tips included); at a neck it is split (see
// coulomb_split_point).
#include "constants.hpp"
#include "shape_functionals_internal.hpp"

// Boost.Math's defaults throw on a domain, pole, overflow or evaluation
// error.  Nothing may throw inside the library, so every error policy of this
// translation unit ignores errors (the arguments below are always in range:
// 0 < m_1 <= 1), and no exception type is instantiated or exported.
#define BOOST_MATH_DOMAIN_ERROR_POLICY ignore_error
#define BOOST_MATH_POLE_ERROR_POLICY ignore_error
#define BOOST_MATH_OVERFLOW_ERROR_POLICY ignore_error
#define BOOST_MATH_UNDERFLOW_ERROR_POLICY ignore_error
#define BOOST_MATH_DENORM_ERROR_POLICY ignore_error
#define BOOST_MATH_EVALUATION_ERROR_POLICY ignore_error
#define BOOST_MATH_ROUNDING_ERROR_POLICY ignore_error
#define BOOST_MATH_INDETERMINATE_RESULT_ERROR_POLICY ignore_error
#define BOOST_MATH_PROMOTE_DOUBLE_POLICY false
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/ellint_rd.hpp>
#include <boost/math/special_functions/ellint_rf.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace vorn_parameterization_mod::detail {

namespace {

// The policy the macros above make the default: errors ignored, double
// worked in double.
using quiet_policy_t = boost::math::policies::policy<>;

// The Coulomb integral of the sphere of radius 1 in the form above:
// -(pi/3) c^2 integral G = 32 pi^2/15 gives B_c = coulomb_scale c^2 integral G.
constexpr double coulomb_scale = -5.0 / (32.0 * pi);

// The profile at one point in the z-derivatives used throughout.
struct slice_t {
    double w = 0.0;     // rho^2
    double dw = 0.0;    // dw/dz
    double d2w = 0.0;   // d^2 w / dz^2 (only where asked for)
    double rho = 0.0;   // sqrt(w)
    double z = 0.0;     // c u (the shift cancels in every difference)
};

// f, f' and f'' from the series with every sine and cosine generated from
// one sincos by complex multiplication: with q = exp(i pi u/2), term i needs
// q^(2i-1) (argument (i - 1/2) pi u) and q^(2i) (argument i pi u), so the
// powers of q advance by q^2 from term to term.  Each product adds a rounding
// of the order of 1e-16, so the trigonometric values of term i are within
// about 2i units in the last place: far below the 1e-12 these integrals are
// held to, at a fraction of the cost of a libm call per term.  (The exact
// profile of the shape analyses is not this one; nothing here needs its bits.)
class profile_sampler_t {
public:
    explicit profile_sampler_t(std::span<const double> params) noexcept
        : c_(params[0]), terms_(highest_series_term(params)) {
        for (std::size_t i = 1; i <= terms_; ++i) {
            even_[i - 1] = get_vorn_coefficient_f(params, static_cast<std::int32_t>(2 * i));
            odd_[i - 1] = get_vorn_coefficient_f(params, static_cast<std::int32_t>(2 * i + 1));
        }
    }

    [[nodiscard]] double c() const noexcept { return c_; }

    [[nodiscard]] slice_t at(double u, bool want_second) const noexcept {
        double sin_q = 0.0;
        double cos_q = 0.0;
        ::sincos(half_pi * u, &sin_q, &cos_q);
        const double cos_q2 = cos_q * cos_q - sin_q * sin_q;
        const double sin_q2 = 2.0 * (sin_q * cos_q);
        double cos_c = cos_q;   // cos((i - 1/2) pi u)
        double sin_c = sin_q;   // sin((i - 1/2) pi u)
        double cos_s = cos_q2;  // cos(i pi u)
        double sin_s = sin_q2;  // sin(i pi u)
        double series = 0.0;
        double first = 0.0;
        double second = 0.0;
        for (std::size_t t = 0; t < terms_; ++t) {
            const double kc = static_cast<double>(2 * t + 1) * half_pi;
            const double ks = static_cast<double>(t + 1) * pi;
            const double ae = even_[t];
            const double ao = odd_[t];
            series = series + (ae * cos_c + ao * sin_s);
            first = first + (ae * kc * sin_c - ao * ks * cos_s);
            second = second + (ae * (kc * kc) * cos_c + ao * (ks * ks) * sin_s);
            advance(cos_c, sin_c, cos_q2, sin_q2);
            advance(cos_s, sin_s, cos_q2, sin_q2);
        }
        const double f = (1.0 - u * u) - series;
        slice_t slice;
        // A validated shape is positive inside; the clip keeps a rounding
        // error next to a tip from producing a negative area.
        slice.w = std::max(f, 0.0) / c_;
        slice.dw = (first - 2.0 * u) / (c_ * c_);
        if (want_second) {
            slice.d2w = (second - 2.0) / (c_ * c_ * c_);
        }
        slice.rho = std::sqrt(slice.w);
        slice.z = c_ * u;
        return slice;
    }

private:
    // (cos a, sin a) becomes (cos(a + b), sin(a + b)).
    static void advance(double &cos_a, double &sin_a, double cos_b, double sin_b) noexcept {
        const double next_cos = cos_a * cos_b - sin_a * sin_b;
        sin_a = sin_a * cos_b + cos_a * sin_b;
        cos_a = next_cos;
    }

    double c_;
    std::size_t terms_;
    std::array<double, max_series_terms> even_{};  // a_(2i)
    std::array<double, max_series_terms> odd_{};   // a_(2i+1)
};

// ---------------------------------------------------------------------------
// Surface and curvature
// ---------------------------------------------------------------------------

struct surface_terms_t {
    double area = 0.0;       // sqrt(w + w'^2/4)
    double curvature = 0.0;  // (4w + 2w'^2 - 2w w'') / (4w + w'^2)
};

surface_terms_t surface_terms(const slice_t &s) noexcept {
    const double slope2 = s.dw * s.dw;
    const double metric = 4.0 * s.w + slope2;  // 4 (w + w'^2/4) > 0
    return {0.5 * std::sqrt(metric), (4.0 * s.w + 2.0 * slope2 - 2.0 * s.w * s.d2w) / metric};
}

// ---------------------------------------------------------------------------
// Coulomb
// ---------------------------------------------------------------------------

// Far rings.  For small k^2 the bracket 2 m_1 K - (1 + m_1) E is of order
// k^4 (-(3 pi/16) k^4 + ...) while K and E are of order 1: formed from them
// it loses digits like 1/k^4 (on a spheroid c = 10 the far pairs have
// k^2 ~ 1e-3, which left B_c 3e-13 off and the doubling unable to agree).
// Below this k^2 the bracket and E come from their power series in k^2
// instead, whose terms do not cancel (the bracket's all have one sign).
constexpr double far_ring_k2 = 0.125;
// Terms of the series: the remainder after them is below 0.125^24 (2e-22)
// times a coefficient below 1.
constexpr std::size_t far_ring_series_terms = 24;

// With a_n = ((1/2)_n / n!)^2, K = (pi/2) sum a_n x^n and
// E = (pi/2) sum a_n x^n / (1 - 2n), x = k^2, so the bracket's coefficient of
// x^n is (pi/2) [4n a_n/(2n - 1) - (4n - 5) a_(n-1)/(2n - 3)], which vanishes
// for n = 0 and 1.  Both tables without the factor pi/2.
struct far_ring_coefficients_t {
    std::array<double, far_ring_series_terms + 1> bracket{};  // x^n, n >= 2
    std::array<double, far_ring_series_terms + 1> e{};        // x^n
};

constexpr far_ring_coefficients_t far_ring_coefficients = [] {
    far_ring_coefficients_t t;
    long double previous = 1.0L;  // a_0
    t.e[0] = 1.0;
    for (std::size_t n = 1; n <= far_ring_series_terms; ++n) {
        const long double ratio = static_cast<long double>(2 * n - 1) / static_cast<long double>(2 * n);
        const long double a_n = previous * ratio * ratio;
        const auto dn = static_cast<long double>(n);
        t.e[n] = static_cast<double>(a_n / (1.0L - 2.0L * dn));
        if (n >= 2) {
            t.bracket[n] = static_cast<double>(4.0L * dn * a_n / (2.0L * dn - 1.0L) -
                                               (4.0L * dn - 5.0L) * previous / (2.0L * dn - 3.0L));
        }
        previous = a_n;
    }
    return t;
}();

struct far_ring_t {
    double bracket = 0.0;     // 2 m_1 K - (1 + m_1) E
    double elliptic_e = 0.0;  // E
};

// Both series by Horner's rule, from the highest term down.
far_ring_t far_ring_series(double x) noexcept {
    double bracket = 0.0;
    double e_series = 0.0;
    for (std::size_t n = far_ring_series_terms + 1; n-- > 0;) {
        e_series = e_series * x + far_ring_coefficients.e[n];
        if (n >= 2) {
            bracket = bracket * x + far_ring_coefficients.bracket[n];
        }
    }
    return {half_pi * (bracket * (x * x)), half_pi * e_series};
}

// G of the two-dimensional Coulomb form for two distinct points.
double coulomb_kernel(const slice_t &a, const slice_t &b) noexcept {
    const double h = a.z - b.z;
    const double h2 = h * h;
    const double rho_sum = a.rho + b.rho;
    const double s = h2 + rho_sum * rho_sum;
    // (rho_a - rho_b)^2 = (w_a - w_b)^2 / (rho_a + rho_b)^2, free of the
    // cancellation of the difference of two close square roots.
    const double w_difference = a.w - b.w;
    const double rho_gap2 = (w_difference * w_difference) / (rho_sum * rho_sum);
    const double m1 = (h2 + rho_gap2) / s;
    const double k2 = (4.0 * (a.rho * b.rho)) / s;
    const double root_s = std::sqrt(s);
    const double p_product = (0.5 * a.dw) * (0.5 * b.dw);
    // Coincident points (a graded node closer to u than the spacing of
    // doubles): the limit k = 1, where m_1 K -> 0 and E = 1.
    if (m1 == 0.0) {
        return -(s * root_s) + 12.0 * root_s * p_product;
    }
    if (k2 < far_ring_k2) {
        const far_ring_t far = far_ring_series(k2);
        return (s * root_s) * far.bracket + 12.0 * root_s * p_product * far.elliptic_e;
    }
    const double rf = boost::math::ellint_rf(0.0, m1, 1.0, quiet_policy_t());
    const double rd = boost::math::ellint_rd(0.0, m1, 1.0, quiet_policy_t());
    const double elliptic_k = rf;
    const double elliptic_e = rf - (k2 / 3.0) * rd;
    return (s * root_s) * (2.0 * m1 * elliptic_k - (1.0 + m1) * elliptic_e) +
           12.0 * root_s * p_product * elliptic_e;
}

// Integral of G over u_2 in [-1, 1] for the point `a` at u, in two halves
// graded towards u.
double inner_coulomb_integral(const profile_sampler_t &profile, double u, const slice_t &a,
                              rule_span_t inner) noexcept {
    double sum = 0.0;
    for (const double direction : {1.0, -1.0}) {
        const double length = 1.0 - direction * u;  // distance from u to the tip on this side
        double half = 0.0;
        for (const gauss_legendre_pair_t &pair : inner) {
            for (const double x : {pair.node, -pair.node}) {
                const double t = 0.5 * (1.0 + x);
                const double t2 = t * t;
                const double u2 = u + direction * (length * t2);
                const double jacobian = 2.0 * length * t;
                half = half + (0.5 * pair.weight) * jacobian *
                                  coulomb_kernel(a, profile.at(u2, false));
            }
        }
        sum = sum + half;
    }
    return sum;
}

}  // namespace

std::size_t highest_series_term(std::span<const double> params) noexcept {
    // Term i holds (a_(2i), a_(2i+1)); a2 is derived from the even entries, so
    // the first term is always present in effect.
    std::size_t highest = params.empty() ? 0 : 1;
    const std::size_t limit = std::min<std::size_t>(params.size(), 2 * max_series_terms);
    for (std::size_t position = 1; position < limit; ++position) {
        // params[position] is the coefficient a_(position + 2), of term
        // floor((position + 2) / 2).
        if (std::fabs(params[position]) >= negligible_coefficient) {
            highest = std::max(highest, (position + 2) / 2);
        }
    }
    return highest;
}

namespace {

struct surface_pair_t {
    double b_surface = 0.0;
    double b_curvature = 0.0;
};

surface_pair_t integrate_surface(const profile_sampler_t &profile, rule_span_t rule) noexcept {
    double area_sum = 0.0;
    double curvature_sum = 0.0;
    for (const gauss_legendre_pair_t &pair : rule) {
        for (const double u : {pair.node, -pair.node}) {
            const surface_terms_t terms = surface_terms(profile.at(u, true));
            area_sum = area_sum + pair.weight * terms.area;
            curvature_sum = curvature_sum + pair.weight * terms.curvature;
        }
    }
    const double c = profile.c();
    // B_s = (2 pi c integral sqrt(w + w'^2/4) du) / (4 pi);
    // B_k = (2 pi c integral (...) du) / (8 pi).
    return {0.5 * c * area_sum, 0.25 * c * curvature_sum};
}

// The neck.  Where rho^2 has an interior minimum, the outer integrand (the
// potential on the ring at u) is analytic but has complex singularities next
// to it, at about u_neck +- i sqrt(2 f_min / f''): a rule over [-1, 1]
// converges slowly there (48 nodes left B_c 3.5e-12 off at (2, 0, 0.6),
// 2.5e-11 with a6 = 0.03, necks of 0.3 R0), while two rules that meet at the
// neck see those singularities at an end, where their nodes crowd, and reach
// 1e-15 with half the nodes each.  The neck is the lowest interior minimum of
// rho^2 on a uniform sampling, refined by Newton steps on d rho^2/du.
constexpr std::size_t neck_search_points = 129;
constexpr int neck_newton_steps = 8;

// u of the thinnest interior minimum of rho^2, or none (a profile without
// one: spheroids, compact shapes).
std::optional<double> coulomb_split_point(const profile_sampler_t &profile) noexcept {
    constexpr double spacing = 2.0 / static_cast<double>(neck_search_points - 1);
    double best_w = largest_double;
    std::optional<std::size_t> best;
    double before = profile.at(-1.0, false).w;
    double here = profile.at(spacing - 1.0, false).w;
    for (std::size_t i = 1; i + 1 < neck_search_points; ++i) {
        const double after = profile.at(static_cast<double>(i + 1) * spacing - 1.0, false).w;
        if (here < before && here <= after && here < best_w) {
            best_w = here;
            best = i;
        }
        before = here;
        here = after;
    }
    if (!best) {
        return std::nullopt;
    }
    // Newton on dw/du = c dw/dz within the two neighbouring samples; the
    // sample itself where a step leaves them.
    const double lower = static_cast<double>(*best - 1) * spacing - 1.0;
    const double upper = static_cast<double>(*best + 1) * spacing - 1.0;
    double u = static_cast<double>(*best) * spacing - 1.0;
    for (int step = 0; step < neck_newton_steps; ++step) {
        const slice_t s = profile.at(u, true);
        const double next = u - s.dw / (profile.c() * s.d2w);
        if (!(next > lower && next < upper)) {
            break;
        }
        u = next;
    }
    return u;
}

double integrate_outer(const profile_sampler_t &profile, double lower, double upper, rule_span_t outer,
                       rule_span_t inner) noexcept {
    const double middle = 0.5 * (lower + upper);
    const double half = 0.5 * (upper - lower);
    double sum = 0.0;
    for (const gauss_legendre_pair_t &pair : outer) {
        for (const double x : {pair.node, -pair.node}) {
            const double u = middle + half * x;
            const slice_t a = profile.at(u, false);
            sum = sum + pair.weight * inner_coulomb_integral(profile, u, a, inner);
        }
    }
    return half * sum;
}

// With a split point each side takes the rule of half the outer nodes, so
// the work stays that of one rule over [-1, 1].
double integrate_coulomb(const profile_sampler_t &profile, rule_span_t outer, rule_span_t inner,
                         std::optional<double> split) noexcept {
    const rule_span_t half_rule = split ? rule_of(outer.size()) : rule_span_t{};
    if (!half_rule.empty()) {
        const double c = profile.c();
        const double sum = integrate_outer(profile, -1.0, *split, half_rule, inner) +
                           integrate_outer(profile, *split, 1.0, half_rule, inner);
        return coulomb_scale * (c * c) * sum;
    }
    double coulomb_sum = 0.0;
    for (const gauss_legendre_pair_t &pair : outer) {
        for (const double u : {pair.node, -pair.node}) {
            const slice_t a = profile.at(u, false);
            coulomb_sum = coulomb_sum + pair.weight * inner_coulomb_integral(profile, u, a, inner);
        }
    }
    const double c = profile.c();
    return coulomb_scale * (c * c) * coulomb_sum;
}

}  // namespace

vorn_shape_functionals_t integrate_shape_functionals(std::span<const double> params,
                                                     const functional_rules_t &rules) noexcept {
    const profile_sampler_t profile(params);
    const surface_pair_t surface = integrate_surface(profile, rules.surface);
    vorn_shape_functionals_t functionals;
    functionals.b_surface = surface.b_surface;
    functionals.b_curvature = surface.b_curvature;
    functionals.b_coulomb = integrate_coulomb(profile, rules.outer, rules.inner, coulomb_split_point(profile));
    return functionals;
}

namespace {

// The rules by the highest series term of the vector.  Each tier is the
// smallest whose doubling moves no functional by more than a few 1e-14 on the
// shapes of docs/functionals_convergence.md (random vectors of up to 51
// entries with coefficients of 0.08/k, the spheroids, the barrier and thin
// neck shapes); the surface integrands hold w'^2, twice the frequencies of f,
// and need about twice the nodes of the Coulomb rules.  The inner Coulomb
// rule is never smaller than the outer one: the outer nodes next to a tip,
// where rho is small, give the inner integrand its finest structure (a
// scale of rho around the singular point): 32 inner nodes under 48 outer
// ones leave 4e-13 on the oblate spheroid c = 0.5, and 48 leave 3e-13 at
// c = 0.25 (where the surface still converges at the tier), so the first
// tier's inner rule has 64.
struct rule_tier_t {
    std::size_t highest_term;  // vectors whose highest term is at most this
    functional_rules_t rules;
};

constexpr std::array<rule_tier_t, 5> rule_tiers{{
    {3, {gauss_legendre_rule<128>, gauss_legendre_rule<48>, gauss_legendre_rule<64>}},
    {6, {gauss_legendre_rule<128>, gauss_legendre_rule<64>, gauss_legendre_rule<64>}},
    {13, {gauss_legendre_rule<256>, gauss_legendre_rule<128>, gauss_legendre_rule<128>}},
    {26, {gauss_legendre_rule<512>, gauss_legendre_rule<256>, gauss_legendre_rule<256>}},
    // Beyond 51 entries (terms up to a101): no accuracy is promised past the
    // fourth tier, these rules only keep the error of the same order.
    {max_series_terms, {gauss_legendre_rule<512>, gauss_legendre_rule<384>, gauss_legendre_rule<384>}},
}};

}  // namespace

functional_rules_t library_rules(std::size_t highest_term) noexcept {
    for (const rule_tier_t &tier : rule_tiers) {
        if (highest_term <= tier.highest_term) {
            return tier.rules;
        }
    }
    return rule_tiers.back().rules;
}

namespace {

// Rules beyond the compiled tiers, for the shapes whose structure the tiers
// do not resolve (very oblate or very prolate spheroids, sharp tips): each
// is computed on first use, once and thread-safely (a function-local static),
// by the same construction as the compiled rules, and then only read.
template <std::size_t Nodes>
rule_span_t runtime_rule() noexcept {
    static const std::array<gauss_legendre_pair_t, Nodes / 2> rule = [] {
        std::array<gauss_legendre_pair_t, Nodes / 2> pairs{};
        for (std::size_t k = 0; k < Nodes / 2; ++k) {
            pairs[k] = gauss_legendre::pair(Nodes, k + 1);
        }
        return pairs;
    }();
    return rule;
}

}  // namespace

rule_span_t rule_of(std::size_t nodes) noexcept {
    switch (nodes) {
        case 24: return gauss_legendre_rule<24>;
        case 32: return gauss_legendre_rule<32>;
        case 48: return gauss_legendre_rule<48>;
        case 64: return gauss_legendre_rule<64>;
        case 96: return runtime_rule<96>();
        case 128: return gauss_legendre_rule<128>;
        case 192: return runtime_rule<192>();
        case 256: return gauss_legendre_rule<256>;
        case 384: return gauss_legendre_rule<384>;
        case 512: return gauss_legendre_rule<512>;
        case 768: return runtime_rule<768>();
        case 1024: return runtime_rule<1024>();
        case 2048: return runtime_rule<2048>();
        case 4096: return runtime_rule<4096>();
        default: return {};
    }
}

namespace {

// Agreement of two successive doublings that counts as converged: a few
// units of 1e-15 above the rounding of the sums.
constexpr double converged_relative = 1e-13;
// Largest rules the doubling goes to: the surface integrals are single
// integrals (4096 nodes cost about 0.1 ms), the Coulomb one is a double
// integral (1024 x 2048 kernel evaluations cost about 0.2 s).
constexpr std::size_t max_surface_nodes = 4096;
constexpr std::size_t max_coulomb_nodes = 1024;

bool agree(double a, double b) noexcept {
    return std::fabs(a - b) <= converged_relative * std::fabs(b);
}

}  // namespace

bool converged_shape_functionals(std::span<const double> params,
                                 vorn_shape_functionals_t &functionals) noexcept {
    const profile_sampler_t profile(params);
    const functional_rules_t tier = library_rules(highest_series_term(params));

    // The surface integrals are cheap: each is checked against the doubled
    // rule, and doubled on until two successive rules agree.
    const std::size_t surface_nodes = 2 * tier.surface.size();
    surface_pair_t surface = integrate_surface(profile, tier.surface);
    bool hard = false;  // the tier did not resolve the shape
    bool surface_converged = false;
    for (std::size_t nodes = 2 * surface_nodes; nodes <= max_surface_nodes; nodes *= 2) {
        const surface_pair_t finer = integrate_surface(profile, rule_of(nodes));
        surface_converged = agree(surface.b_surface, finer.b_surface) &&
                            agree(surface.b_curvature, finer.b_curvature);
        surface = finer;
        if (surface_converged) {
            break;
        }
        hard = true;
    }

    // The Coulomb integral keeps its tier where the tier resolved the
    // surface (the same tips, rims and necks limit both); elsewhere its rules
    // are doubled together until two successive results agree.
    const std::optional<double> split = coulomb_split_point(profile);
    double coulomb = integrate_coulomb(profile, tier.outer, tier.inner, split);
    bool coulomb_converged = !hard;
    if (hard) {
        for (std::size_t outer = 4 * tier.outer.size(), inner = 4 * tier.inner.size();
             outer <= max_coulomb_nodes && inner <= 2 * max_coulomb_nodes; outer *= 2, inner *= 2) {
            const rule_span_t outer_rule = rule_of(outer);
            const rule_span_t inner_rule = rule_of(inner);
            if (outer_rule.empty() || inner_rule.empty()) {
                break;
            }
            const double finer = integrate_coulomb(profile, outer_rule, inner_rule, split);
            coulomb_converged = agree(coulomb, finer);
            coulomb = finer;
            if (coulomb_converged) {
                break;
            }
        }
    }
    functionals = {surface.b_surface, coulomb, surface.b_curvature};
    return surface_converged && coulomb_converged;
}

}  // namespace vorn_parameterization_mod::detail
