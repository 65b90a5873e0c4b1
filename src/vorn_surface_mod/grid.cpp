/*
 * Precomputes what a neighbour walk needs, so that a step on the grid is one addition to the node
 * number. The constructor derives the strides from the sizes, then stores every step and its node
 * offset in two parallel arrays. Away from the edge the offsets apply as they are; on the edge the
 * matching step is tested first, because an offset alone would wrap into the next row.
 */
#include "grid.hpp"

#include <cmath>

namespace vorn_surface_mod {

grid_t::grid_t(const std::vector<std::vector<double>> &axis_values) : values_(axis_values)
{
    for (const auto &v : axis_values) {
        sizes_.push_back(v.size());
        points_ *= v.size();
        // Length over number of intervals, so the axis 0, 1, 3 gets 1.5; an axis needs at least
        // two values.
        spacing_.push_back((v.back() - v.front()) / static_cast<double>(v.size() - 1));
    }
    strides_.assign(sizes_.size(), 1);
    // The last axis varies fastest: sizes 3, 4, 5 give strides 20, 5, 1.
    for (std::size_t a = sizes_.size(); a-- > 1;) {
        strides_[a - 1] = strides_[a] * sizes_[a];
    }
    // Every step in {-1, 0, 1}^D but the null one, counted in base 3.
    std::size_t combinations = 1;
    for (std::size_t a = 0; a < sizes_.size(); ++a) {
        combinations *= 3;
    }
    for (std::size_t k = 0; k < combinations; ++k) {
        step_t step{};
        std::ptrdiff_t offset = 0;
        std::size_t digits = k;
        for (std::size_t a = 0; a < sizes_.size(); ++a) {
            // Digits 0, 1, 2 become -1, 0, 1: on two axes k = 5 has digits 2, 1 and is the step
            // (1, 0).
            step[a] = static_cast<std::int8_t>(static_cast<int>(digits % 3) - 1);
            digits /= 3;
            offset += step[a] * static_cast<std::ptrdiff_t>(strides_[a]);
        }
        if (offset != 0) {
            offsets_.push_back(offset);
            steps_.push_back(step);
        }
    }
}

std::vector<double> grid_t::coords(node_t node) const
{
    std::vector<double> out(axes());
    for (std::size_t a = 0; a < axes(); ++a) {
        out[a] = coord(node, a);
    }
    return out;
}

bool grid_t::on_edge(node_t node) const
{
    for (std::size_t a = 0; a < axes(); ++a) {
        const std::size_t i = index(node, a);
        if (i == 0 || i + 1 == sizes_[a]) {
            return true;
        }
    }
    return false;
}

bool grid_t::inside(const std::array<std::size_t, max_grid_axes> &at, const step_t &step) const
{
    for (std::size_t a = 0; a < axes(); ++a) {
        if ((step[a] < 0 && at[a] == 0) || (step[a] > 0 && at[a] + 1 == sizes_[a])) {
            return false;
        }
    }
    return true;
}

double scaled_step_length(const grid_t &grid, node_t from, node_t to)
{
    double sum = 0.0;
    for (std::size_t a = 0; a < grid.axes(); ++a) {
        // On an uneven axis single steps differ in length: on 0, 1, 3 the step from 1 to 3 counts
        // 2 / 1.5 = 1.33.
        const double d = (grid.coord(to, a) - grid.coord(from, a)) / grid.spacing(a);
        sum += d * d;
    }
    return std::sqrt(sum);
}

}  // namespace vorn_surface_mod
