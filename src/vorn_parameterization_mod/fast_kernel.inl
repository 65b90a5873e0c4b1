// The fast kernels, written once over a pack of W lanes and included by the
// portable and the AVX2 translation units, each of which supplies
//   pack_t       W doubles with the arithmetic and comparisons of a GCC
//                vector (mask_t: its comparison result), lane k read as p[k],
//   lanes_t      a policy with W, sincos(x, s, c), sqrt(x), set(p, k, v)
//                (lane k of p becomes v) and bits_select(m, yes, no).
// This file is included inside an unnamed namespace of each unit, so the two
// instantiations never meet at link time.  Every lane follows the exact
// path's algorithm step for step; only the profile values differ, in the last
// bits, because its terms come from angle addition.

constexpr double kernel_pole_cut = 0.9999999999;
constexpr double kernel_bracket_floor = 1e-10;
constexpr double kernel_min_start_radius = 0.01;
constexpr int kernel_max_bracket_evaluations = 8;
constexpr int kernel_max_newton_evaluations = 50;
constexpr double kernel_residual_tolerance = 1e-12;
constexpr double kernel_slope_guard = 1e-14;
constexpr double kernel_fallback_radius = 1.0;
// A residual within this fraction of the tolerance could pass the test on one
// path and fail it on the other, which would then take another step: such an
// angle is marked for the exact path.
constexpr double kernel_tolerance_band = 0.01;
// f from angle addition is off by about this many units of 2^-52 times the
// series' scale.  Where the surface is steep or thin (a ray through a narrow
// neck), that error makes R relatively less precise, as
//     dR/R = df / (2 c rho |sin - cos drho/dz| R);
// an angle whose estimate exceeds conditioning_limit is marked for the exact
// path.  The estimate overstates the error several times over (the worst
// angle it lets through on the random sets of docs/fast_path.md is off by
// about 2e-14), so the contract of 1e-13 keeps a margin.
constexpr double kernel_f_error_units = 8.0;
constexpr double kernel_conditioning_limit = 5e-14;

constexpr std::size_t lane_count = lanes_t::width;

inline pack_t splat(double v) noexcept {
    pack_t p;
    for (std::size_t k = 0; k < lane_count; ++k) {
        lanes_t::set(p, k, v);
    }
    return p;
}

inline bool any_lane(mask_t m) noexcept {
    for (std::size_t k = 0; k < lane_count; ++k) {
        if (m[k] != 0) {
            return true;
        }
    }
    return false;
}

// Lanes where m is false.  (Negating through the comparison keeps the "true"
// of every lane type the same, which ~ does not for one-lane packs.)
inline mask_t lanes_not(mask_t m) noexcept { return m == 0; }

// yes where m is true, no elsewhere, through the bits (the conditional
// operator on packs miscompiles for one lane with g++ 12).
inline pack_t select(mask_t m, pack_t yes, pack_t no) noexcept {
    return lanes_t::bits_select(m, yes, no);
}

inline pack_t absolute(pack_t x) noexcept { return select(x < 0.0, -x, x); }

inline pack_t larger(pack_t a, pack_t b) noexcept { return select(a > b, a, b); }

inline pack_t smaller(pack_t a, pack_t b) noexcept { return select(a < b, a, b); }

// f(u) and f'(u) at every lane.  With theta = pi u/2 the terms need
// cos((2i - 1) theta) and sin(2i theta): every multiple of theta follows from
// the previous one by one rotation through theta.
inline void profile_pack(const fast_series_t &series, pack_t u, pack_t &f, pack_t &df) noexcept {
    pack_t s1;
    pack_t c1;
    lanes_t::sincos(u * half_pi, s1, c1);
    pack_t ck = c1;  // cos of the odd multiple (2i - 1) theta
    pack_t sk = s1;
    pack_t sum_f = splat(0.0);
    pack_t sum_df = splat(0.0);
    for (std::size_t t = 0; t < series.terms; ++t) {
        const pack_t c2 = ck * c1 - sk * s1;  // the even multiple 2i theta
        const pack_t s2 = sk * c1 + ck * s1;
        sum_f += series.ae[t] * ck + series.ao[t] * s2;
        sum_df += series.ao_ks[t] * c2 - series.ae_kc[t] * sk;
        ck = c2 * c1 - s2 * s1;
        sk = s2 * c1 + c2 * s1;
    }
    f = (1.0 - u * u) - sum_f;
    df = -((u + u) + sum_df);
}

// rho and drho/dz at axial positions z of the shape placed at series.z_shift;
// zeros beyond the tips and where f <= 0.
inline void local_radius_pack(const fast_series_t &series, pack_t z, pack_t &rho,
                              pack_t &drho_dz) noexcept {
    const pack_t u = (z - series.z_shift) * series.ic;
    const mask_t inside = absolute(u) < tip_cut_u;
    if (!any_lane(inside)) {
        rho = splat(0.0);
        drho_dz = splat(0.0);
        return;  // every lane beyond the tips
    }
    pack_t f;
    pack_t df;
    profile_pack(series, select(inside, u, splat(0.0)), f, df);
    const mask_t positive = inside & (f > 0.0);
    const pack_t root = lanes_t::sqrt(select(positive, f * series.ic, splat(1.0)));
    // sqrt(c f) of the exact form is c rho.
    rho = select(positive, root, splat(0.0));
    drho_dz = select(positive, df / ((series.c + series.c) * series.c * root), splat(0.0));
}

void fill_grid_kernel(const fast_series_t &series, std::size_t n, const double *z, double *rho,
                      double *drho_dz) noexcept {
    for (std::size_t i0 = 0; i0 < n; i0 += lane_count) {
        pack_t zs;
        for (std::size_t k = 0; k < lane_count; ++k) {
            // Lanes past the end repeat the first point and are not stored.
            lanes_t::set(zs, k, z[i0 + k < n ? i0 + k : 0]);
        }
        pack_t r;
        pack_t d;
        local_radius_pack(series, zs, r, d);
        for (std::size_t k = 0; k < lane_count && i0 + k < n; ++k) {
            rho[i0 + k] = r[k];
            drho_dz[i0 + k] = d[k];
        }
    }
}

// The residual R sin(theta) - rho(R cos(theta)) of every lane.
inline pack_t residual_pack(const fast_series_t &series, pack_t cos_t, pack_t sin_t,
                            pack_t radius, pack_t &drho_dz) noexcept {
    pack_t rho;
    local_radius_pack(series, cos_t * radius, rho, drho_dz);
    return sin_t * radius - rho;
}

// Upper end of each lane's bracket, as the exact upper_bracket finds it.
inline pack_t upper_bracket_pack(const fast_series_t &series, pack_t cos_t, pack_t sin_t,
                                 pack_t larger_tip, mask_t searching) noexcept {
    pack_t r_hi = 2.0 * larger_tip;
    for (int k = 0; k < kernel_max_bracket_evaluations && any_lane(searching); ++k) {
        pack_t unused;
        const pack_t residual = residual_pack(series, cos_t, sin_t, r_hi, unused);
        searching = searching & lanes_not(residual > 0.0);
        r_hi = select(searching, 2.0 * r_hi, r_hi);
    }
    return r_hi;
}

void radii_block(const fast_series_t &series, const fast_ray_frame_t &frame, pack_t cos_t,
                 pack_t &r_out, pack_t &dr_out, mask_t &doubtful) noexcept {
    const pack_t top = splat(frame.top);
    const pack_t bottom = splat(frame.bottom);
    const mask_t pole_top = cos_t > kernel_pole_cut;
    const mask_t pole_bottom = cos_t < -kernel_pole_cut;
    const mask_t active = lanes_not(pole_top | pole_bottom);
    const pack_t sin_t = lanes_t::sqrt(larger(1.0 - cos_t * cos_t, splat(0.0)));

    pack_t r_hi = upper_bracket_pack(series, cos_t, sin_t, larger(top, bottom), active);
    pack_t start = 0.5 * ((1.0 + cos_t) * top + (1.0 - cos_t) * bottom);
    start = smaller(larger(start, splat(kernel_min_start_radius)), r_hi);

    pack_t r_lo = splat(kernel_bracket_floor);
    pack_t radius = start;
    pack_t drho_at_root = splat(0.0);
    mask_t running = active;
    doubtful = active & lanes_not(active);
    for (int evaluation = 1; evaluation <= kernel_max_newton_evaluations && any_lane(running);
         ++evaluation) {
        pack_t drho_dz;
        const pack_t residual = residual_pack(series, cos_t, sin_t, radius, drho_dz);
        const pack_t tolerance = kernel_residual_tolerance * larger(splat(1.0), radius);
        const pack_t distance = absolute(residual);
        doubtful |= running & (absolute(distance - tolerance) <= kernel_tolerance_band * tolerance);
        const mask_t converged = running & (distance < tolerance);
        drho_at_root = select(converged, drho_dz, drho_at_root);
        running = running & lanes_not(converged);
        const mask_t below = residual < 0.0;
        r_lo = select(running & below, radius, r_lo);
        r_hi = select(running & lanes_not(below), radius, r_hi);
        const pack_t slope = sin_t - cos_t * drho_dz;
        const mask_t has_newton_point = absolute(slope) > kernel_slope_guard;
        const pack_t newton = radius - residual / select(has_newton_point, slope, splat(1.0));
        const mask_t bisect = lanes_not(has_newton_point) | (newton <= r_lo) | (newton >= r_hi);
        const pack_t next = select(bisect, (r_lo + r_hi) / 2.0, newton);
        radius = select(running, next, radius);
    }
    doubtful |= running;
    if (any_lane(running)) {
        // Out of evaluations: the slope at the last point.
        pack_t drho_dz;
        residual_pack(series, cos_t, sin_t, radius, drho_dz);
        drho_at_root = select(running, drho_dz, drho_at_root);
    }
    const pack_t denominator = sin_t - cos_t * drho_at_root;
    const double f_error = kernel_f_error_units * 0x1p-52 * series.scale;
    const pack_t sensitivity = (2.0 * series.c) * (radius * sin_t) * absolute(denominator) * radius;
    doubtful |= active & (f_error > kernel_conditioning_limit * sensitivity);
    const mask_t has_slope = absolute(denominator) > kernel_slope_guard;
    const pack_t dr = -radius * (cos_t + sin_t * drho_at_root) /
                      select(has_slope, denominator, splat(1.0));
    r_out = select(pole_top, top, select(pole_bottom, bottom, radius));
    dr_out = select(active & has_slope, dr, splat(0.0));
}

void radii_kernel(const fast_series_t &series, const fast_ray_frame_t &frame,
                  const double *cos_theta, std::size_t n, double *r, double *dr_dtheta) noexcept {
    if (!frame.usable) {
        for (std::size_t i = 0; i < n; ++i) {
            r[i] = kernel_fallback_radius;
            dr_dtheta[i] = 0.0;
        }
        return;
    }
    for (std::size_t i0 = 0; i0 < n; i0 += lane_count) {
        pack_t cos_t;
        for (std::size_t k = 0; k < lane_count; ++k) {
            // Lanes past the end take the pole, which costs nothing.
            lanes_t::set(cos_t, k, i0 + k < n ? cos_theta[i0 + k] : 1.0);
        }
        pack_t radius;
        pack_t slope;
        mask_t doubtful;
        radii_block(series, frame, cos_t, radius, slope, doubtful);
        for (std::size_t k = 0; k < lane_count && i0 + k < n; ++k) {
            r[i0 + k] = doubtful[k] != 0 ? __builtin_nan("") : radius[k];
            dr_dtheta[i0 + k] = slope[k];
        }
    }
}

void cosines_kernel(const double *theta, std::size_t n, double *cos_theta) noexcept {
    for (std::size_t i0 = 0; i0 < n; i0 += lane_count) {
        pack_t t = splat(0.0);
        for (std::size_t k = 0; k < lane_count && i0 + k < n; ++k) {
            lanes_t::set(t, k, theta[i0 + k]);
        }
        pack_t s;
        pack_t c;
        lanes_t::sincos(t, s, c);
        for (std::size_t k = 0; k < lane_count && i0 + k < n; ++k) {
            cos_theta[i0 + k] = c[k];
        }
    }
}

// The largest (z_i + s) drho_dz_i - rho_i over i = 1 .. points - 2, a lane per
// point; NaN terms never win, and with no interior the lowest double.
[[maybe_unused]] double largest_term_kernel(const double *z, const double *rho, const double *drho_dz,
                           std::size_t points, double s) noexcept {
    pack_t largest = splat(lowest_double);
    std::size_t i = 1;
    for (; i + lane_count < points; i += lane_count) {
        pack_t zi;
        pack_t ri;
        pack_t di;
        for (std::size_t k = 0; k < lane_count; ++k) {
            lanes_t::set(zi, k, z[i + k]);
            lanes_t::set(ri, k, rho[i + k]);
            lanes_t::set(di, k, drho_dz[i + k]);
        }
        const pack_t v = (zi + s) * di - ri;
        largest = select(v > largest, v, largest);
    }
    double result = lowest_double;
    for (std::size_t k = 0; k < lane_count; ++k) {
        result = largest[k] > result ? largest[k] : result;
    }
    for (; i + 1 < points; ++i) {
        const double v = (z[i] + s) * drho_dz[i] - rho[i];
        result = v > result ? v : result;
    }
    return result;
}
