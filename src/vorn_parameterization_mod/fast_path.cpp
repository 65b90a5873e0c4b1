// The opt-in fast path: the shape pipeline, the radius grid and R(theta) with
// the fast kernels.  Wherever a decision of the exact path could come out
// differently from values a few units in the last place away, the fast path
// takes the exact path's own values (at a point, an angle, or the points that
// settle a star-convexity comparison), so that statuses, messages and the
// placement are those of the exact entries (docs/fast_path.md).
#include "constants.hpp"
#include "fast_internal.hpp"
#include "grid_internal.hpp"
#include "message_text.hpp"
#include "profile_internal.hpp"
#include "radius_internal.hpp"
#include "star_convexity_search.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn_parameterization_mod {

namespace {

// Interior points whose fast f is below this (in units of the series'
// scale) take the exact value: the positivity check of the validation then
// decides on exact numbers.
constexpr double exact_f_band = 1e-10;
// A cosine this close to the pole cut is taken from libm, as the exact path does.
constexpr double pole_cut = 0.9999999999;
constexpr double pole_band = 1e-12;
// The vector cosine is within this many units of 2^-52 (relative) of the
// true one; libm's, which the exact path takes, within one.  A cosine off by
// dcos moves the radius by |dR/dtheta| dcos / sin(theta): near the tips of an
// elongated shape (c = 10 at theta = 1 degree: |dR/dtheta| / (R sin theta)
// is about 400) that is more than the contract allows, so such an angle is
// taken from the exact path, whose cosine is libm's.
constexpr double cosine_error_units = 4.0;
constexpr double cosine_conditioning_limit = 2e-14;

std::int64_t series_terms(std::size_t size) noexcept {
    const auto n = static_cast<std::int64_t>(size);
    return std::min((n + 2) / 2 + 1, detail::max_series_terms);
}

double coefficient_at(std::span<const double> params, std::int64_t k) noexcept {
    const auto position = static_cast<std::size_t>(k - 1);
    return position <= params.size() ? params[position - 1] : 0.0;
}

const detail::fast_kernels_t &kernels_for(fast_kernel_t kernel) noexcept {
#if defined(__x86_64__)
    static const bool has_avx2_fma = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
#else
    constexpr bool has_avx2_fma = false;
#endif
    if (kernel == fast_kernel_t::portable || !has_avx2_fma) {
        return detail::portable_fast_kernels();
    }
    return detail::avx2_fast_kernels();
}

// Recomputes with the exact path the interior points where f is near zero.
void settle_near_zero_points(std::span<const double> params, const detail::fast_series_t &series,
                             rho_z_grid_t &grid) noexcept {
    const double f_band = exact_f_band * series.scale;
    const std::size_t points = grid.z.size();
    for (std::size_t i = 1; i + 1 < points; ++i) {
        const double rho = grid.rho[i];
        if (rho * rho * series.c < f_band) {
            compute_rho_at_z_s(params, grid.z[i], 0.0, grid.rho[i], &grid.drho_dz[i]);
        }
    }
}

bool fast_fill_valid_grid(std::span<const double> params, std::int32_t n,
                          const detail::fast_kernels_t &kernels, rho_z_grid_t &grid,
                          std::int32_t &status, std::span<char> error_msg) {
    if (!detail::start_rho_z_grid(params, n, grid, status, error_msg)) {
        return false;
    }
    // The z points exactly as the exact grid forms them (this unit is built
    // without contraction; the kernels' are not).
    const double c = params[0];
    const double dz = detail::rho_z_grid_spacing(grid);
    for (std::size_t i = 0; i < grid.z.size(); ++i) {
        grid.z[i] = static_cast<double>(i) * dz - c;
    }
    const detail::fast_series_t series(params, 0.0);
    kernels.fill_grid(series, grid.z.size(), grid.z.data(), grid.rho.data(), grid.drho_dz.data());
    settle_near_zero_points(params, series, grid);
    grid.initialized = true;
    bool is_valid = false;
    detail::validate_rho_grid(grid, params, kernels.beak_scan, is_valid, status, error_msg);
    return is_valid;
}

// Whether the error of the vector cosine could move R(theta) by more than
// cosine_conditioning_limit relative (false at the poles, whose radius is a
// tip distance, and for a fallback radius with dR/dtheta = 0).
bool cosine_sensitive(double cos_theta, double r, double dr_dtheta) noexcept {
    const double sin_theta = std::sqrt(std::max(1.0 - cos_theta * cos_theta, 0.0));
    const double cosine_error = cosine_error_units * 0x1p-52 * std::fabs(cos_theta);
    return std::fabs(dr_dtheta) * cosine_error > cosine_conditioning_limit * r * sin_theta;
}

std::span<const double> record_params(const vorn_shape_t &shape) noexcept {
    const std::int32_t n = std::clamp(shape.n_params, 0, vorn_shape_capacity);
    return {shape.params.data(), static_cast<std::size_t>(n)};
}

// R and dR/dtheta at the angles theta for the record of params at z_shift.
void fast_radii(std::span<const double> params, double z_shift, std::span<const double> thetas,
                const detail::fast_kernels_t &kernels, std::span<double> r,
                std::span<double> dr_dtheta) {
    const vorn_shape_t shape = make_vorn_shape_f(params, z_shift);
    const std::span<const double> kept = record_params(shape);
    detail::fast_ray_frame_t frame;
    frame.usable = shape.n_params > 0 && !(shape.params[0] <= detail::min_elongation);
    frame.top = shape.z_shift + shape.params[0];
    frame.bottom = std::fabs(shape.z_shift - shape.params[0]);
    const detail::fast_series_t series(kept, z_shift);

    double_array_t cos_theta(thetas.size());
    kernels.cosines(thetas.data(), thetas.size(), cos_theta.data());
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        if (std::fabs(std::fabs(cos_theta[i]) - pole_cut) < pole_band) {
            cos_theta[i] = std::cos(thetas[i]);
        }
    }
    kernels.radii(series, frame, cos_theta.data(), thetas.size(), r.data(), dr_dtheta.data());
    // The doubtful angles (and any NaN radius, which the exact path
    // reproduces) are taken from the exact path; so is an angle without a
    // cosine (infinite or NaN), whose NaN the kernels' bracketing would not
    // carry through to the radius, and one whose radius the error of the
    // vector cosine would move too far.
    const detail::spherical_radius_t exact(shape);
    for (std::size_t i = 0; i < thetas.size(); ++i) {
        if (std::isnan(r[i]) || std::isnan(cos_theta[i]) ||
            cosine_sensitive(cos_theta[i], r[i], dr_dtheta[i])) {
            exact.evaluate(std::cos(thetas[i]), r[i], dr_dtheta[i]);
        }
    }
}

}  // namespace

detail::fast_series_t::fast_series_t(std::span<const double> params, double z_shift_in) noexcept
    : c(params.empty() ? 0.0 : params[0]), ic(1.0 / c), z_shift(z_shift_in) {
    const std::int64_t count = series_terms(params.size());
    const double a2 = compute_vorn_a2_f(params);
    for (std::int64_t i = 1; i <= count; ++i) {
        const double e = (i == 1) ? a2 : coefficient_at(params, 2 * i);
        const double o = coefficient_at(params, 2 * i + 1);
        if (std::fabs(e) < negligible_coefficient && std::fabs(o) < negligible_coefficient) {
            continue;  // as the exact series, a negligible pair is no term at all
        }
        const auto t = static_cast<std::size_t>(i - 1);
        ae[t] = e;
        ao[t] = o;
        ae_kc[t] = e * cosine_factor(i);
        ao_ks[t] = o * sine_factor(i);
        scale += (std::fabs(e) + std::fabs(o)) * static_cast<double>(2 * i);
        terms = t + 1;
    }
}

const char *fast_kernel_name_f(fast_kernel_t kernel) noexcept { return kernels_for(kernel).name; }

void compute_vorn_fast_shape_s(std::span<const double> params, std::int32_t n_rho_grid,
                               double &z_shift, double &r_theta_0, double &r_theta_pi,
                               bool &is_star_convex, std::span<char> error_msg,
                               std::int32_t &status, fast_kernel_t kernel) {
    detail::reset_placement(z_shift, r_theta_0, r_theta_pi, is_star_convex, error_msg, status);
    const detail::fast_kernels_t &kernels = kernels_for(kernel);
    rho_z_grid_t grid;
    if (!fast_fill_valid_grid(params, n_rho_grid, kernels, grid, status, error_msg)) {
        return;
    }
    const double z_com = compute_vorn_z_shift_f(params);
    const double spacing = detail::rho_z_grid_spacing(grid);
    detail::move_rho_z_grid(grid, z_com);
    detail::fast_star_judge_t judge(params, grid, spacing, detail::fast_series_t(params, 0.0).scale,
                                    kernels.largest_term);
    const detail::star_convexity_verdict_t verdict = detail::star_convexity_verdict_by(params, grid, judge);
    detail::report_placement(params, z_com, verdict, z_shift, r_theta_0, r_theta_pi,
                             is_star_convex, error_msg, status);
}

void compute_vorn_fast_radius_and_derivative_at_thetas_s(std::span<const double> params,
                                                         std::span<const double> thetas,
                                                         double z_shift, std::span<double> r,
                                                         std::span<double> dr_dtheta,
                                                         fast_kernel_t kernel) {
    const std::size_t count = std::min({thetas.size(), r.size(), dr_dtheta.size()});
    fast_radii(params, z_shift, thetas.first(count), kernels_for(kernel), r.first(count),
               dr_dtheta.first(count));
}

void compute_vorn_fast_radius_grid_s(std::span<const double> params, std::int32_t n_grid,
                                     std::span<double> r, double &z_shift, bool &is_star_convex,
                                     std::span<char> error_msg,
                                     std::optional<std::int32_t> n_rho_grid, std::int32_t *status,
                                     fast_kernel_t kernel) {
    const std::size_t count = detail::place_for_radius_grid(
        {params, n_grid, n_rho_grid, compute_vorn_fast_shape_s, kernel}, r, z_shift, is_star_convex,
        error_msg, status);
    if (!is_star_convex) {
        return;
    }
    double_array_t thetas(count);
    const double dtheta = detail::pi / static_cast<double>(static_cast<std::int64_t>(n_grid) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        thetas[i] = static_cast<double>(i) * dtheta;
    }
    double_array_t slopes(count);
    fast_radii(params, z_shift, thetas.span(), kernels_for(kernel), r.first(count), slopes.span());
    detail::finish_radius_grid(error_msg, status);
}

}  // namespace vorn_parameterization_mod
