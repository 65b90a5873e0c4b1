// Star convexity on the fast grid, decided as the exact path decides it.
//
// The search and the verdict (star_convexity_search.hpp) compare measures
// g(s) = max_i t_i(s), t_i(s) = (z_i + s) drho_dz_i - rho_i, over the
// interior points.  The fast grid's rho and drho/dz differ from the exact
// grid's by at most a bound that follows from the error bound of f and f'
// (the terms of either path and their sum), so each fast term lies within
// delta_i(s) = |z_i + s| A_i + B_i of the exact one, and the fast measure
// within max_i delta_i(s) of the exact measure.  A comparison the fast values
// settle with more than that to spare is the exact path's comparison.  Where
// they do not (near-ties: the flat minimum of a compact shape, a measure next
// to a threshold), the per-point intervals [t_i - delta_i, t_i + delta_i]
// are tried, and failing those the exact measure itself is formed from the
// exact rho and drho/dz of the few points whose interval reaches the top: no
// other point can hold the exact maximum.  (The sign of a zero maximum, which
// depends on the order in which the exact path meets its points, decides no
// comparison.)
//
// Built without contraction, like the exact path: the exact terms here are
// the exact path's bits.
#include "constants.hpp"
#include "fast_internal.hpp"
#include "grid_internal.hpp"
#include "star_convexity_search.hpp"

#include <vorn_parameterization.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn_parameterization_mod::detail {

namespace {

// |f_fast - f_exact| is below this many units of 2^-52 times the series'
// scale (1 + sum 2i (|a_2i| + |a_2i+1|)): on either path a term is within a
// few units of its coefficient times the angle's multiple (the scale's 2i),
// and the sum of up to 100 terms adds at most a unit per term of the sum of
// the coefficients.  Generous by a factor of a few: a wider bound costs only
// exact values at a few more points.
constexpr double f_error_units = 128.0;
// f' carries the factors (i - 1/2) pi and i pi, at most pi/2 times the 2i of
// the scale.
constexpr double derivative_error_factor = 2.0;
// Relative rounding of rho, drho/dz and of a term's product and difference
// on either path (the fast kernels contract into FMA), in units of 2^-52.
constexpr double rounding_units = 8.0;
// A point whose f lies within this factor of f's error bound takes its exact
// values at once: a first-order bound says little that close to f = 0 (the
// points settled to exact values by the grid fill are among them).
constexpr double exact_point_ratio = 1e6;

constexpr double unit_roundoff = 0x1p-52;

}  // namespace

fast_star_judge_t::fast_star_judge_t(std::span<const double> params, const rho_z_grid_t &grid,
                                     double spacing, double scale,
                                     interior_measure_fn largest_term) noexcept
    : params_(params),
      grid_(grid),
      spacing_(spacing),
      c_(params[0]),
      f_error_(f_error_units * unit_roundoff * scale),
      largest_term_(largest_term) {}

fast_star_judge_t::measured_t fast_star_judge_t::measure(double s) const noexcept {
    measured_t m;
    m.s = s;
    m.value = grid_measure(grid_, s, largest_term_);
    return m;
}

bool fast_star_judge_t::greater(measured_t &a, measured_t &b) {
    prepare();
    const double spare = spread(a.s) + spread(b.s) + subtraction_slack(a.value, b.value);
    if (a.value - b.value > spare) {
        return true;
    }
    if (b.value - a.value >= spare) {
        return false;
    }
    bound(a);
    bound(b);
    if (a.lo > b.hi) {
        return true;
    }
    if (a.hi <= b.lo) {
        return false;
    }
    return exact_measure(a) > exact_measure(b);
}

bool fast_star_judge_t::above(measured_t &a, double limit) {
    prepare();
    const double spare = spread(a.s) + subtraction_slack(a.value, limit);
    if (a.value - limit > spare) {
        return true;
    }
    if (limit - a.value >= spare) {
        return false;
    }
    bound(a);
    if (a.lo > limit) {
        return true;
    }
    if (a.hi <= limit) {
        return false;
    }
    return exact_measure(a) > limit;
}

double fast_star_judge_t::subtraction_slack(double a, double b) noexcept {
    return 4.0 * unit_roundoff * (std::fabs(a) + std::fabs(b));
}

std::size_t fast_star_judge_t::interior_end() const noexcept {
    const std::size_t points = usable_points(grid_, grid_.z, grid_.rho, grid_.drho_dz);
    return points > 0 ? points - 1 : 0;
}

// Bounds of the error terms over the whole interior, once, for spread():
// the terms grow with drho/dz and with 1/rho, so the largest slope and the
// smallest rho bound them all (one pass without a division).  A point next
// to f = 0 takes its exact values here and, if the grid already held them
// (the grid fill settles such points exactly), adds only the rounding.
void fast_star_judge_t::prepare() {
    if (prepared_) {
        return;
    }
    prepared_ = true;
    double smallest_rho = std::numeric_limits<double>::infinity();
    double largest_slope = 0.0;      // over the points with fast values
    double largest_slope_all = 0.0;  // over every point, for the rounding
    double largest_rho = 0.0;
    for (std::size_t i = 1; i < interior_end(); ++i) {
        const double rho = grid_.rho[i];
        const double slope = std::fabs(grid_.drho_dz[i]);
        largest_distance_ = std::max(largest_distance_, std::fabs(grid_.z[i]));
        largest_slope_all = std::max(largest_slope_all, slope);
        largest_rho = std::max(largest_rho, rho);
        if (c_ * rho * rho < exact_point_ratio * f_error_) {
            take_exact(i);
            if (bound_rho_[i] == rho && bound_drho_[i] == grid_.drho_dz[i]) {
                continue;
            }
        }
        smallest_rho = std::min(smallest_rho, rho);
        largest_slope = std::max(largest_slope, slope);
    }
    const double rounding = rounding_units * unit_roundoff;
    largest_per_distance_ = 2.0 * rounding * largest_slope_all;
    largest_fixed_ = 2.0 * rounding * largest_rho;
    if (smallest_rho == std::numeric_limits<double>::infinity()) {
        return;  // every point exact
    }
    if (!(smallest_rho > 0.0)) {
        largest_per_distance_ = std::numeric_limits<double>::infinity();
        largest_fixed_ = std::numeric_limits<double>::infinity();
        return;
    }
    double per_distance = 0.0;
    double fixed = 0.0;
    term_error(smallest_rho, largest_slope, per_distance, fixed);
    largest_per_distance_ += per_distance;
    largest_fixed_ += fixed;
}

// The error terms of a point with fast values rho and |drho/dz| = slope:
// rho = sqrt(f/c), drho/dz = f'/(2 c^2 rho), first-order errors, and the
// rounding of both paths' values and terms.
void fast_star_judge_t::term_error(double rho, double slope, double &per_distance,
                                   double &fixed) const noexcept {
    const double rounding = rounding_units * unit_roundoff;
    const double rho_error = f_error_ / (2.0 * c_ * rho) + rounding * rho;
    const double slope_error = derivative_error_factor * f_error_ / (2.0 * c_ * c_ * rho) +
                               slope * (rho_error / rho + rounding);
    per_distance = slope_error + rounding * slope;
    fixed = rho_error + rounding * rho;
}

double fast_star_judge_t::spread(double s) const noexcept {
    return (std::fabs(s) + largest_distance_) * largest_per_distance_ + largest_fixed_;
}

// The per-point arrays of bound(): the grid's values with their error
// terms, where exact values are taken later.
void fast_star_judge_t::prepare_points() {
    if (bound_rho_.present()) {
        return;
    }
    const std::size_t n = grid_.rho.size();
    bound_rho_ = double_array_t(n);
    bound_drho_ = double_array_t(n);
    per_distance_ = double_array_t(n);
    fixed_ = double_array_t(n);
    reach_ = double_array_t(n);
    exact_ = double_array_t(n);
    list_ = double_array_t(n);
    for (std::size_t i = 1; i < interior_end(); ++i) {
        bound_rho_[i] = grid_.rho[i];
        bound_drho_[i] = grid_.drho_dz[i];
        if (grid_.rho[i] > 0.0) {
            term_error(grid_.rho[i], std::fabs(grid_.drho_dz[i]), per_distance_[i], fixed_[i]);
        } else {
            // No bound from the profile: anything is possible.
            per_distance_[i] = std::numeric_limits<double>::infinity();
            fixed_[i] = std::numeric_limits<double>::infinity();
        }
    }
}

// The exact grid's values at point i (the same z before the move, the same
// profile), which from now on stand for the point with no error at all.
void fast_star_judge_t::take_exact(std::size_t i) {
    prepare_points();
    const double z = static_cast<double>(i) * spacing_ - c_;
    compute_rho_at_z_s(params_, z, 0.0, bound_rho_[i], &bound_drho_[i]);
    per_distance_[i] = 0.0;
    fixed_[i] = 0.0;
    exact_[i] = 1.0;
}

// The search's bracket narrowed to [a, b]: every later measure lies inside.
// Once the bracket is at most half as wide as when the list of points that
// can hold the maximum was last drawn up, the list is drawn up again for it.
void fast_star_judge_t::bracket(double a, double b) {
    if (!bound_rho_.present()) {
        return;  // no comparison has needed more than the fast values yet
    }
    if (list_valid_ && b - a > 0.5 * (list_b_ - list_a_)) {
        return;
    }
    draw_up_list(a, b);
}

// Points whose term can be the largest anywhere in [a, b]: t_i is affine in
// s and its distance convex, so a point's interval reaches lowest and highest
// at an end of the bracket; a point whose highest reach stays below the best
// lowest reach of any point never holds the maximum there.  A new list is
// drawn from the old one (the bracket only narrows).
void fast_star_judge_t::draw_up_list(double a, double b) {
    if (!list_valid_) {
        list_size_ = 0;
        for (std::size_t i = 1; i < interior_end(); ++i) {
            list_[list_size_++] = static_cast<double>(i);
        }
    }
    // Each point's highest reach over the bracket waits in reach_ for the
    // second pass.
    double floor = lowest_double;
    for (std::size_t k = 0; k < list_size_; ++k) {
        const auto i = static_cast<std::size_t>(list_[k]);
        const reach_t at_a = reach_at(i, a);
        const reach_t at_b = reach_at(i, b);
        floor = std::max(floor, std::min(at_a.lowest, at_b.lowest));
        reach_[i] = std::max(at_a.highest, at_b.highest);
    }
    const double slack = 4.0 * unit_roundoff * std::fabs(floor);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < list_size_; ++k) {
        if (reach_[static_cast<std::size_t>(list_[k])] >= floor - slack) {
            list_[kept++] = list_[k];
        }
    }
    list_size_ = kept;
    list_a_ = a;
    list_b_ = b;
    list_valid_ = true;
    ++generation_;
    reach_s_ = std::numeric_limits<double>::quiet_NaN();  // reach_ now holds no bound's ends
}

fast_star_judge_t::reach_t fast_star_judge_t::reach_at(std::size_t i, double s) const noexcept {
    const double z = grid_.z[i] + s;
    const double term = z * bound_drho_[i] - bound_rho_[i];
    const double distance = std::fabs(z) * per_distance_[i] + fixed_[i];
    return {term - distance, term + distance};
}

// The points a bound at s runs over: the list where it holds, else all.
template <class Visit>
void fast_star_judge_t::for_each_point(double s, Visit visit) const {
    if (list_valid_ && list_a_ <= s && s <= list_b_) {
        for (std::size_t k = 0; k < list_size_; ++k) {
            visit(static_cast<std::size_t>(list_[k]));
        }
        return;
    }
    for (std::size_t i = 1; i < interior_end(); ++i) {
        visit(i);
    }
}

// The interval [lo, hi] that holds the exact measure at m.s: the largest
// lower and upper ends of the points' intervals; each point's upper end
// stays in reach_ for exact_measure.
void fast_star_judge_t::bound(measured_t &m) {
    if (m.bounded && m.generation == generation_) {
        return;
    }
    prepare_points();
    double lo = lowest_double;
    double hi = lowest_double;
    for_each_point(m.s, [&](std::size_t i) {
        const reach_t r = reach_at(i, m.s);
        lo = std::max(lo, r.lowest);
        hi = std::max(hi, r.highest);
        reach_[i] = r.highest;
    });
    m.lo = lo;
    m.hi = hi;
    m.bounded = true;
    m.generation = generation_;
    reach_s_ = m.s;
}

double fast_star_judge_t::exact_measure(measured_t &m) {
    if (m.exact_known) {
        return m.exact;
    }
    if (!(m.bounded && m.generation == generation_ && reach_s_ == m.s)) {
        m.bounded = false;
        bound(m);
    }
    double largest = lowest_double;
    for_each_point(m.s, [&](std::size_t i) {
        if (reach_[i] < m.lo) {
            return;  // its exact term lies below another's: not the maximum
        }
        if (exact_[i] == 0.0) {
            take_exact(i);
        }
        const double v = (grid_.z[i] + m.s) * bound_drho_[i] - bound_rho_[i];
        largest = v > largest ? v : largest;
    });
    m.exact = largest;
    m.exact_known = true;
    return largest;
}

}  // namespace vorn_parameterization_mod::detail
