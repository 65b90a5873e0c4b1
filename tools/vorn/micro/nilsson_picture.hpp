// The Nilsson diagram of `vorn levels --along`: single-particle energies
// against one shape parameter, one line per level of each Omega (and parity,
// where the shapes conserve it), and the BCS Fermi level.
#ifndef VORN_TOOL_MICRO_NILSSON_PICTURE_HPP
#define VORN_TOOL_MICRO_NILSSON_PICTURE_HPP

#include <vorn_micro.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace vorn_tool {

// One parameter of the shape varied from start to stop in count points.
struct path_t {
    std::string name;
    std::size_t index = 0;  // position in the parameter vector
    double start = 0.0;
    double stop = 0.0;
    int count = 0;
};

struct nilsson_point_t {
    double x;
    std::vector<vorn_micro_mod::SingleParticleLevel> levels;
    double fermi;
};

struct nilsson_data_t {
    path_t path;
    std::string kind;  // "neutron" or "proton"
    int protons;
    int neutrons;
    std::vector<nilsson_point_t> points;
};

// The SVG document of the diagram.
std::string nilsson_svg(const nilsson_data_t &data);

}  // namespace vorn_tool

#endif  // VORN_TOOL_MICRO_NILSSON_PICTURE_HPP
