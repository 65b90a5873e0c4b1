// One function per vorn subcommand: each calls the library once (the C entry
// unless an option only the C++ core offers is given) and returns a report.
#ifndef VORN_TOOL_COMMANDS_HPP
#define VORN_TOOL_COMMANDS_HPP

#include "report.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn_tool {

// Built-in shape used when none is given: elongated (c = 2.2), mass-asymmetric
// (a3 = 0.1) and necked in (a4 = 0.35), a typical shape on the way to
// fission.  It passes validation and the star-convexity search at 181 angles
// with a wide margin (best measure about -0.45 against the -0.01 needed), and
// its neck radius is about 0.72 of its largest radius.
inline constexpr double default_shape[] = {2.2, 0.1, 0.35};

// Text for a status when the library gives no message of its own.
std::string describe_status(int status);

report_t run_radius_grid(std::span<const double> params, std::int32_t n_grid,
                         std::optional<std::int32_t> n_rho_grid);
report_t run_shape(std::span<const double> params, std::int32_t n_rho_grid);
report_t run_profile(std::span<const double> params, std::int32_t n_z);
report_t run_radius(std::span<const double> params, std::span<const double> thetas, double z_shift);
report_t run_neck(std::span<const double> params, std::optional<std::int32_t> n_rho_grid);
report_t run_coefficients(std::span<const double> params);
report_t run_optimum(std::span<const double> params, std::int32_t n_rho_grid);

// Everything the picture of a shape shows, in its star-convex placement
// (the placement of the radius grid, profile centre at z = z_shift).
struct plot_data_t {
    std::vector<double> params;
    double z_shift = 0.0;            // total shift of the radius grid
    double z_centre_of_mass = 0.0;   // centre of mass in this placement
    std::vector<double> theta;       // radius grid angles
    std::vector<double> r;           // R(theta) about the origin
    std::vector<double> z;           // profile abscissae, tip to tip
    std::vector<double> rho;         // rho(z)
    bool neck_found = false;
    double z_neck = 0.0;
    double r_neck = 0.0;
};

// Adds the profile and the neck to a successful radius grid.  Returns nothing
// when the library cannot sample the profile.
std::optional<plot_data_t> collect_plot_data(const report_t &radius_grid);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMANDS_HPP
