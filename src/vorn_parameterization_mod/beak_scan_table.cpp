// The trigonometry of the beak scan.  Its 1001 points are the same for every
// shape, so cos((i - 1/2) pi u_j) and sin(i pi u_j) are the same numbers in
// every validation: each series term's row is formed once, on first use, by
// the very products and libm calls the profile evaluation makes, and only
// read afterwards.  A row costs 2002 calls (a few tens of microseconds) the
// first time a shape with that term is validated.
#include "constants.hpp"
#include "profile_internal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace vorn_parameterization_mod {

namespace {

constexpr double beak_scan_edge = 0.999;
constexpr double beak_scan_step = 0.002;

struct beak_scan_slot_t {
    std::once_flag built;
    detail::beak_scan_row_t row;
};

void fill_row(std::size_t term_index, detail::beak_scan_row_t &row) noexcept {
    const auto i = static_cast<std::int64_t>(term_index);
    const double kc = detail::cosine_factor(i);
    const double ks = detail::sine_factor(i);
    const detail::beak_scan_points_t &grid = detail::beak_scan_grid();
    for (std::size_t j = 0; j < detail::beak_scan_points; ++j) {
        const double u = grid.u[j];
        row.cos_c[j] = std::cos(u * kc);
        row.sin_s[j] = std::sin(ks * u);
    }
}

}  // namespace

namespace {

double scan_point(std::size_t j) noexcept {
    if (j == 0) {
        return -beak_scan_edge;
    }
    double u = static_cast<double>(static_cast<std::int64_t>(j)) * beak_scan_step - 1.0;
    u = std::min(u, beak_scan_edge);
    return std::max(u, -beak_scan_edge);
}

}  // namespace

const detail::beak_scan_points_t &detail::beak_scan_grid() noexcept {
    static const beak_scan_points_t grid = [] {
        beak_scan_points_t points{};
        for (std::size_t j = 0; j < beak_scan_points; ++j) {
            points.u[j] = scan_point(j);
            points.one_minus_u2[j] = 1.0 - points.u[j] * points.u[j];
        }
        return points;
    }();
    return grid;
}

const detail::beak_scan_row_t &detail::beak_scan_row(std::size_t term_index) noexcept {
    // Static storage: rows never used are never touched.
    static std::array<beak_scan_slot_t, max_series_terms> slots;
    beak_scan_slot_t &slot = slots[term_index - 1];
    std::call_once(slot.built, [&slot, term_index] { fill_row(term_index, slot.row); });
    return slot.row;
}

}  // namespace vorn_parameterization_mod
