/*
 * Blends the values at the 2^D corners of one grid cell, each weighted by a product of one factor
 * per axis. A first loop finds the cell, its widths and the weights; a second runs over the
 * corners and sums the value and, if asked, the gradient. Both public overloads go through the
 * same routine, so they return the same value.
 */
#include "interpolation.hpp"

#include <algorithm>
#include <array>

namespace vorn_surface_mod {

namespace {

// The value, and with `gradient` not null its gradient, of the multilinear
// form of the cell holding `coords` (clamped to the grid).
double multilinear(const grid_t &grid, const std::vector<double> &values, const std::vector<double> &coords,
                   std::vector<double> *gradient)
{
    const std::size_t d = grid.axes();
    std::array<double, grid_t::max_grid_axes> weight{};  // of the upper node
    std::array<double, grid_t::max_grid_axes> width{};
    std::size_t base = 0;
    for (std::size_t a = 0; a < d; ++a) {
        const auto &axis = grid.values(a);
        // The clamp yields an existing cell for coordinates on or past the ends: on the axis 0, 1,
        // 3 the coordinate 3 has upper index 3, clamped to 2, so i = 1 and the weight is 1. A
        // coordinate below 0 gives i = 0 and weight 0.
        const auto upper = std::upper_bound(axis.begin(), axis.end(), coords[a]);
        const std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(upper - axis.begin()), 1,
                                                      axis.size() - 1) - 1;
        width[a] = axis[i + 1] - axis[i];
        weight[a] = std::clamp((coords[a] - axis[i]) / width[a], 0.0, 1.0);
        base += i * grid.stride(a);
    }
    if (gradient != nullptr) {
        gradient->assign(d, 0.0);
    }
    double sum = 0.0;
    // Bit a of the corner number selects the upper node along axis a: with weights 0.25 and 0.5,
    // corner 2 is lower, upper and weighs 0.75 * 0.5 = 0.375.
    for (std::size_t corner = 0; corner < (std::size_t{1} << d); ++corner) {
        double w = 1.0;
        std::size_t node = base;
        for (std::size_t a = 0; a < d; ++a) {
            const bool up = ((corner >> a) & 1U) != 0;
            w *= up ? weight[a] : 1.0 - weight[a];
            node += up ? grid.stride(a) : 0;
        }
        // Zero weights are skipped because 0 times NaN is NaN: exactly on a node, NaN neighbours
        // do not reach the value. The gradient below takes in every corner regardless.
        if (w != 0.0) {
            sum += w * values[node];
        }
        for (std::size_t a = 0; gradient != nullptr && a < d; ++a) {
            // d w / d x_a: the factor of axis a replaced by its derivative, +-1 / width.
            double dw = ((corner >> a) & 1U) != 0 ? 1.0 / width[a] : -1.0 / width[a];
            for (std::size_t b = 0; b < d; ++b) {
                if (b != a) {
                    dw *= ((corner >> b) & 1U) != 0 ? weight[b] : 1.0 - weight[b];
                }
            }
            (*gradient)[a] += dw * values[node];
        }
    }
    return sum;
}

}  // namespace

double interpolate(const grid_t &grid, const std::vector<double> &values, const std::vector<double> &coords)
{
    return multilinear(grid, values, coords, nullptr);
}

double interpolate(const grid_t &grid, const std::vector<double> &values, const std::vector<double> &coords,
                   std::vector<double> &gradient)
{
    return multilinear(grid, values, coords, &gradient);
}

}  // namespace vorn_surface_mod
