// One function per vorn subcommand: each calls the library once (the C entry
// unless an option only the C++ core offers is given) and returns a report.
#ifndef VORN_TOOL_SHAPE_COMMANDS_HPP
#define VORN_TOOL_SHAPE_COMMANDS_HPP

#include "common/report.hpp"
#include "common/support.hpp"

#include "vorn_parameterization.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn_tool {

// Text for a status when the library gives no message of its own.
std::string describe_status(int status);

// The angles of the radius grid, formed as the library forms them:
// theta_i = i * (pi / (n - 1)), theta_0 = 0.
std::vector<double> radius_grid_angles(std::int32_t n_grid);

// Typed outcomes of the library calls, one function per entry: the
// subcommands turn them into reports, the scan into rows.  Each carries the
// status and, on failure, the library's message or the meaning of the status.
struct radius_grid_outcome_t {
    int status = 0;
    std::string message;
    double z_shift = 0.0;
    std::vector<double> r;  // R(theta_i), theta_i = i * pi / (n_grid - 1)
};

struct shape_outcome_t {
    int status = 0;
    std::string message;
    double z_shift = 0.0;
    double r_theta_0 = 0.0;
    double r_theta_pi = 0.0;
};

struct neck_outcome_t {
    int status = 0;
    std::string message;
    bool neck_found = false;
    double z_neck = 0.0;
    double r_neck = 0.0;
};

struct observables_outcome_t {
    int status = 0;
    std::string message;
    vorn_observables_t values{};
};

struct energy_outcome_t {
    int status = 0;
    std::string message;
    vorn_energy_t values{};
};

// The C entry, or the C++ core when n_rho_grid is given.
// fast: the library's opt-in fast path (docs/fast_path.md).
radius_grid_outcome_t compute_radius_grid(std::span<const double> params, std::int32_t n_grid,
                                          std::optional<std::int32_t> n_rho_grid, bool fast = false);
shape_outcome_t compute_shape(std::span<const double> params, std::int32_t n_rho_grid, bool fast = false);
// The C entry, or the C++ core when n_rho_grid is given (with the C entry's
// bound on c, so that both roads fail alike).
neck_outcome_t compute_neck(std::span<const double> params, std::optional<std::int32_t> n_rho_grid);
observables_outcome_t compute_observables(std::span<const double> params, double mass_number);
energy_outcome_t compute_energy(std::span<const double> params, const nucleus_t &nucleus);

report_t run_radius_grid(std::span<const double> params, std::int32_t n_grid,
                         std::optional<std::int32_t> n_rho_grid, bool fast = false);
report_t run_shape(std::span<const double> params, std::int32_t n_rho_grid);
report_t run_profile(std::span<const double> params, std::int32_t n_z);
report_t run_radius(std::span<const double> params, std::span<const double> thetas, double z_shift);
report_t run_neck(std::span<const double> params, std::optional<std::int32_t> n_rho_grid);
report_t run_coefficients(std::span<const double> params);
report_t run_observables(std::span<const double> params, double mass_number);
report_t run_energy(std::span<const double> params, const nucleus_t &nucleus);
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

#endif  // VORN_TOOL_SHAPE_COMMANDS_HPP
