// The grid graph: nodes in C order of the axes, each joined to the up to
// 3^D - 1 nodes that differ from it by at most one step along every axis.
// The full neighbourhood (not only the 2 D axis neighbours) lets paths and
// passes run diagonally across the grid, as valleys do.
#ifndef VORN_SURFACE_GRID_HPP
#define VORN_SURFACE_GRID_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn_surface_mod {

using node_t = std::uint32_t;

class grid_t {
public:
    explicit grid_t(const std::vector<std::vector<double>> &axis_values);

    [[nodiscard]] std::size_t axes() const { return sizes_.size(); }
    [[nodiscard]] std::size_t points() const { return points_; }
    [[nodiscard]] std::size_t size(std::size_t axis) const { return sizes_[axis]; }
    [[nodiscard]] std::size_t stride(std::size_t axis) const { return strides_[axis]; }
    [[nodiscard]] std::size_t index(node_t node, std::size_t axis) const
    {
        return (node / strides_[axis]) % sizes_[axis];
    }
    [[nodiscard]] double coord(node_t node, std::size_t axis) const { return values_[axis][index(node, axis)]; }
    [[nodiscard]] std::vector<double> coords(node_t node) const;
    [[nodiscard]] const std::vector<double> &values(std::size_t axis) const { return values_[axis]; }
    // The mean spacing of an axis: the unit the fits and the path lengths scale it by.
    [[nodiscard]] double spacing(std::size_t axis) const { return spacing_[axis]; }

    // A node with an index 0 or size - 1 along some axis.
    [[nodiscard]] bool on_edge(node_t node) const;

    // Calls visit(neighbour) for every neighbour of `node` inside the grid.
    template <class Visit> void for_each_neighbour(node_t node, Visit &&visit) const
    {
        if (!on_edge(node)) {
            for (const std::ptrdiff_t offset : offsets_) {
                visit(static_cast<node_t>(static_cast<std::ptrdiff_t>(node) + offset));
            }
            return;
        }
        std::array<std::size_t, max_grid_axes> at{};
        for (std::size_t a = 0; a < axes(); ++a) {
            at[a] = index(node, a);
        }
        for (std::size_t k = 0; k < offsets_.size(); ++k) {
            if (inside(at, steps_[k])) {
                visit(static_cast<node_t>(static_cast<std::ptrdiff_t>(node) + offsets_[k]));
            }
        }
    }

    static constexpr std::size_t max_grid_axes = 6;

private:
    using step_t = std::array<std::int8_t, max_grid_axes>;
    [[nodiscard]] bool inside(const std::array<std::size_t, max_grid_axes> &at, const step_t &step) const;

    std::vector<std::size_t> sizes_;
    std::vector<std::size_t> strides_;
    std::vector<std::vector<double>> values_;
    std::vector<double> spacing_;
    std::size_t points_ = 1;
    std::vector<std::ptrdiff_t> offsets_;  // node offsets of the 3^D - 1 steps
    std::vector<step_t> steps_;            // the steps, -1, 0 or 1 along every axis
};

// The Euclidean length of the step between two neighbours in units of the
// axes' spacings.
double scaled_step_length(const grid_t &grid, node_t from, node_t to);

}  // namespace vorn_surface_mod

#endif  // VORN_SURFACE_GRID_HPP
