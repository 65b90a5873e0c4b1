#include "interpolation.hpp"

#include <algorithm>
#include <array>

namespace vorn_surface_mod {

double interpolate(const grid_t &grid, const std::vector<double> &values, const std::vector<double> &coords)
{
    const std::size_t d = grid.axes();
    std::array<double, grid_t::max_grid_axes> weight{};  // of the upper node
    std::size_t base = 0;
    for (std::size_t a = 0; a < d; ++a) {
        const auto &axis = grid.values(a);
        const auto upper = std::upper_bound(axis.begin(), axis.end(), coords[a]);
        const std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(upper - axis.begin()), 1,
                                                      axis.size() - 1) - 1;
        weight[a] = std::clamp((coords[a] - axis[i]) / (axis[i + 1] - axis[i]), 0.0, 1.0);
        base += i * grid.stride(a);
    }
    double sum = 0.0;
    for (std::size_t corner = 0; corner < (std::size_t{1} << d); ++corner) {
        double w = 1.0;
        std::size_t node = base;
        for (std::size_t a = 0; a < d; ++a) {
            const bool up = ((corner >> a) & 1U) != 0;
            w *= up ? weight[a] : 1.0 - weight[a];
            node += up ? grid.stride(a) : 0;
        }
        if (w != 0.0) {
            sum += w * values[node];
        }
    }
    return sum;
}

}  // namespace vorn_surface_mod
