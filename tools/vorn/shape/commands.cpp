#include "shape/commands.hpp"

#include "vorn_parameterization.h"
#include "vorn_parameterization.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <numbers>
#include <string_view>

namespace vorn_tool {

namespace core = vorn_parameterization_mod;

namespace {

// The C neck entry answers status 3 for an elongation at or below this bound,
// while the core procedure only reports "no neck"; vorn_a2, vorn_z_shift and
// the radius entry do not look at c at all.  The tool applies the same bound
// on those roads so that every subcommand refuses such a vector alike.
constexpr double smallest_elongation = 1e-10;

// The message the validating C entries give for that refusal.
constexpr std::string_view elongation_message = "Elongation c must be positive";

bool elongation_unusable(std::span<const double> params)
{
    return params.empty() || params[0] <= smallest_elongation;
}

// Marks the report as refused with status 3 when c is unusable; its outputs
// then stay the zeros they were created with.
bool refuse_unusable_elongation(report_t &report)
{
    if (!elongation_unusable(report.params)) {
        return false;
    }
    report.status = VORN_STATUS_INVALID_PARAMS;
    report.message = std::string(elongation_message);
    return true;
}

// Samples of rho(z) in the picture: smooth at any zoom a slide is shown at.
constexpr std::int32_t plot_profile_points = 1001;

// Room for any message of the C entries, terminator included.
using c_message_t = std::array<char, VORN_MESSAGE_CAPACITY + 1>;

// Fixed-length, blank-padded message of the core procedures.
using core_message_t = std::array<char, VORN_MESSAGE_CAPACITY>;

int count_of(std::span<const double> values)
{
    return static_cast<int>(std::min<std::size_t>(values.size(), INT_MAX));
}

std::string c_message_text(const c_message_t &msg)
{
    return std::string(msg.data());
}

std::string core_message_text(const core_message_t &msg)
{
    std::string_view text(msg.data(), msg.size());
    const auto last = text.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1));
}

// The library's message when it gave one, otherwise the meaning of the status.
std::string message_or_description(int status, std::string message)
{
    return status != 0 && message.empty() ? describe_status(status) : message;
}

report_t new_report(std::string command, std::span<const double> params)
{
    report_t report;
    report.command = std::move(command);
    report.params.assign(params.begin(), params.end());
    return report;
}

value_t optional_count(std::optional<std::int32_t> n)
{
    return n ? value_t{std::int64_t{*n}} : value_t{absent_t{}};
}

const std::vector<double> *find_column(const report_t &report, std::string_view name)
{
    for (const auto &column : report.columns) {
        if (column.name == name) {
            return &column.values;
        }
    }
    return nullptr;
}

double find_double(const report_t &report, std::string_view name)
{
    for (const auto &field : report.results) {
        if (field.name == name) {
            if (const auto *d = std::get_if<double>(&field.value)) {
                return *d;
            }
        }
    }
    return 0.0;
}

}  // namespace

std::vector<double> radius_grid_angles(std::int32_t n_grid)
{
    std::vector<double> theta(static_cast<std::size_t>(std::max(n_grid, 0)), 0.0);
    if (n_grid >= 2) {
        const double step = std::numbers::pi / static_cast<double>(n_grid - 1);
        for (std::size_t i = 1; i < theta.size(); ++i) {
            theta[i] = static_cast<double>(i) * step;
        }
    }
    return theta;
}

std::string describe_status(int status)
{
    switch (status) {
    case VORN_STATUS_OK: return "success";
    case VORN_STATUS_INVALID_GRID: return "invalid rho(z) grid: rho <= 1e-12 inside the shape";
    case VORN_STATUS_NOT_STAR_CONVEX: return "the shape is not star-convex for any shift";
    case VORN_STATUS_INVALID_PARAMS: return "invalid parameters: empty vector or c <= 1e-10";
    case VORN_STATUS_BEAK: return "the shape is too close to the beak singularity";
    case VORN_STATUS_BAD_COUNT: return "a count argument is below its minimum";
    case VORN_STATUS_NO_MEMORY: return "the library ran out of memory";
    default: return "unknown library status " + std::to_string(status);
    }
}

namespace {

// The exact core radius grid with the fast one's signature.
void radius_grid_exact(std::span<const double> params, std::int32_t n_grid, std::span<double> r, double &z_shift,
                       bool &is_star_convex, std::span<char> msg, std::optional<std::int32_t> n_rho_grid,
                       std::int32_t *status, core::fast_kernel_t /*kernel*/) noexcept
{
    core::compute_vorn_radius_grid_s(params, n_grid, r, z_shift, is_star_convex, msg, n_rho_grid, status);
}

}  // namespace

radius_grid_outcome_t compute_radius_grid(std::span<const double> params, std::int32_t n_grid,
                                          std::optional<std::int32_t> n_rho_grid, bool fast)
{
    radius_grid_outcome_t out;
    out.r.assign(static_cast<std::size_t>(std::max(n_grid, 0)), 0.0);
    if (n_rho_grid) {
        core_message_t msg{};
        bool is_star_convex = false;
        std::int32_t status = 0;
        (fast ? core::compute_vorn_fast_radius_grid_s : radius_grid_exact)(
            params, n_grid, out.r, out.z_shift, is_star_convex, msg, n_rho_grid, &status, core::fast_kernel_t::automatic);
        out.status = status;
        out.message = core_message_text(msg);
    } else {
        c_message_t msg{};
        out.status = (fast ? vorn_fast_compute_radius_grid : vorn_compute_radius_grid)(
            params.data(), count_of(params), n_grid, out.r.data(), &out.z_shift, static_cast<int>(msg.size()),
            msg.data());
        out.message = c_message_text(msg);
    }
    out.message = message_or_description(out.status, out.message);
    return out;
}

shape_outcome_t compute_shape(std::span<const double> params, std::int32_t n_rho_grid, bool fast)
{
    shape_outcome_t out;
    c_message_t msg{};
    out.status = (fast ? vorn_fast_compute_shape : vorn_compute_shape)(
        params.data(), count_of(params), n_rho_grid, &out.z_shift, &out.r_theta_0, &out.r_theta_pi,
        static_cast<int>(msg.size()), msg.data());
    out.message = message_or_description(out.status, c_message_text(msg));
    return out;
}

neck_outcome_t compute_neck(std::span<const double> params, std::optional<std::int32_t> n_rho_grid)
{
    neck_outcome_t out;
    if (n_rho_grid) {
        if (elongation_unusable(params)) {
            out.status = VORN_STATUS_INVALID_PARAMS;
        } else {
            core::compute_vorn_neck_s(params, out.z_neck, out.r_neck, out.neck_found, n_rho_grid);
        }
    } else {
        int found = 0;
        out.status = vorn_compute_neck(params.data(), count_of(params), &out.z_neck, &out.r_neck, &found);
        out.neck_found = found != 0;
    }
    out.message = message_or_description(out.status, "");
    return out;
}

observables_outcome_t compute_observables(std::span<const double> params, double mass_number)
{
    observables_outcome_t out;
    c_message_t msg{};
    out.status = vorn_compute_observables(params.data(), count_of(params), mass_number, &out.values,
                                          static_cast<int>(msg.size()), msg.data());
    out.message = message_or_description(out.status, c_message_text(msg));
    return out;
}

energy_outcome_t compute_energy(std::span<const double> params, const nucleus_t &nucleus)
{
    energy_outcome_t out;
    c_message_t msg{};
    out.status = vorn_compute_energy(params.data(), count_of(params), nucleus.protons, nucleus.neutrons,
                                     nucleus.model, nucleus.r0, &out.values, static_cast<int>(msg.size()),
                                     msg.data());
    out.message = message_or_description(out.status, c_message_text(msg));
    return out;
}

report_t run_radius_grid(std::span<const double> params, std::int32_t n_grid,
                         std::optional<std::int32_t> n_rho_grid, bool fast)
{
    report_t report = new_report("radius-grid", params);
    report.inputs = {{"n_grid", std::int64_t{n_grid}}, {"n_rho_grid", optional_count(n_rho_grid)}};
    if (fast) {
        report.inputs.push_back({"fast", std::int64_t{1}});
    }
    radius_grid_outcome_t out = compute_radius_grid(params, n_grid, n_rho_grid, fast);
    report.status = out.status;
    report.message = std::move(out.message);
    report.results = {{"z_shift", out.z_shift}};
    report.columns = {{"theta", radius_grid_angles(n_grid)}, {"r", std::move(out.r)}};
    return report;
}

report_t run_shape(std::span<const double> params, std::int32_t n_rho_grid)
{
    report_t report = new_report("shape", params);
    report.inputs = {{"n_rho_grid", std::int64_t{n_rho_grid}}};
    shape_outcome_t out = compute_shape(params, n_rho_grid);
    report.status = out.status;
    report.message = std::move(out.message);
    report.results = {{"z_shift", out.z_shift}, {"r_theta_0", out.r_theta_0}, {"r_theta_pi", out.r_theta_pi}};
    return report;
}

report_t run_profile(std::span<const double> params, std::int32_t n_z)
{
    report_t report = new_report("profile", params);
    report.inputs = {{"n_z", std::int64_t{n_z}}};
    const auto n = static_cast<std::size_t>(std::max(n_z, 0));
    std::vector<double> z(n, 0.0);
    std::vector<double> rho(n, 0.0);
    std::vector<double> drho_dz(n, 0.0);
    c_message_t msg{};
    report.status = vorn_compute_rho_profile(params.data(), count_of(params), n_z, z.data(), rho.data(),
                                             drho_dz.data(), static_cast<int>(msg.size()), msg.data());
    report.message = message_or_description(report.status, c_message_text(msg));
    report.columns = {{"z", std::move(z)}, {"rho", std::move(rho)}, {"drho_dz", std::move(drho_dz)}};
    return report;
}

report_t run_radius(std::span<const double> params, std::span<const double> thetas, double z_shift)
{
    report_t report = new_report("radius", params);
    report.inputs = {{"z_shift", z_shift}};
    std::vector<double> r(thetas.size(), 0.0);
    std::vector<double> dr_dtheta(thetas.size(), 0.0);
    if (!refuse_unusable_elongation(report)) {
        report.status = vorn_compute_radius_and_derivative_at_thetas(
            params.data(), count_of(params), thetas.data(), count_of(thetas), r.data(), dr_dtheta.data(),
            z_shift);
        report.message = message_or_description(report.status, "");
    }
    report.columns = {{"theta", std::vector<double>(thetas.begin(), thetas.end())},
                      {"r", std::move(r)},
                      {"dr_dtheta", std::move(dr_dtheta)}};
    return report;
}

report_t run_neck(std::span<const double> params, std::optional<std::int32_t> n_rho_grid)
{
    report_t report = new_report("neck", params);
    report.inputs = {{"n_rho_grid", optional_count(n_rho_grid)}};
    neck_outcome_t out = compute_neck(params, n_rho_grid);
    report.status = out.status;
    report.message = std::move(out.message);
    report.results = {{"neck_found", out.neck_found}, {"z_neck", out.z_neck}, {"r_neck", out.r_neck}};
    return report;
}

report_t run_coefficients(std::span<const double> params)
{
    report_t report = new_report("coefficients", params);
    if (refuse_unusable_elongation(report)) {
        report.results = {{"a2", 0.0}, {"z_shift", 0.0}};
        return report;
    }
    const double a2 = vorn_a2(params.data(), count_of(params));
    const double z_shift = vorn_z_shift(params.data(), count_of(params));
    report.results = {{"a2", a2}, {"z_shift", z_shift}};
    return report;
}

report_t run_observables(std::span<const double> params, double mass_number)
{
    report_t report = new_report("observables", params);
    report.inputs = {{"mass_number", mass_number}};
    observables_outcome_t out = compute_observables(params, mass_number);
    report.status = out.status;
    report.message = std::move(out.message);
    // Every field of vorn_observables_t by name, Q_l as q1 .. q6 as the scan
    // names them; without a neck the split fields are the library's zeros.
    const vorn_observables_t &v = out.values;
    report.results = {{"volume", v.volume},
                      {"z_center_of_mass", v.z_center_of_mass},
                      {"q1", v.q[0]},
                      {"q2", v.q[1]},
                      {"q3", v.q[2]},
                      {"q4", v.q[3]},
                      {"q5", v.q[4]},
                      {"q6", v.q[5]},
                      {"neck_found", v.neck_found != 0},
                      {"z_neck", v.z_neck},
                      {"r_neck", v.r_neck},
                      {"volume_left", v.volume_left},
                      {"volume_right", v.volume_right},
                      {"fraction_left", v.fraction_left},
                      {"fraction_right", v.fraction_right},
                      {"mass_left", v.mass_left},
                      {"mass_right", v.mass_right},
                      {"z_left", v.z_left},
                      {"z_right", v.z_right},
                      {"r12", v.r12}};
    return report;
}

report_t run_energy(std::span<const double> params, const nucleus_t &nucleus)
{
    report_t report = new_report("energy", params);
    report.inputs = {{"protons", nucleus.protons},
                     {"neutrons", nucleus.neutrons},
                     {"model", model_name(nucleus.model)},
                     {"r0", nucleus.r0}};
    energy_outcome_t out = compute_energy(params, nucleus);
    report.status = out.status;
    report.message = std::move(out.message);
    // Every field of vorn_energy_t by name, as the scan's energy and units
    // outputs name them (energies in MeV, lengths in fm, moments in barn).
    const vorn_energy_t &e = out.values;
    report.results = {{"b_surface", e.b_surface},
                      {"b_coulomb", e.b_coulomb},
                      {"b_curvature", e.b_curvature},
                      {"e_surface_sphere", e.e_surface_sphere},
                      {"e_coulomb_sphere", e.e_coulomb_sphere},
                      {"e_curvature_sphere", e.e_curvature_sphere},
                      {"e_surface", e.e_surface},
                      {"e_coulomb", e.e_coulomb},
                      {"e_curvature", e.e_curvature},
                      {"e_deformation", e.e_deformation},
                      {"mass_number", e.mass_number},
                      {"radius_fm", e.radius_fm},
                      {"q20", e.q20},
                      {"q30", e.q30},
                      {"q40", e.q40},
                      {"beta2", e.beta2},
                      {"beta3", e.beta3},
                      {"beta4", e.beta4},
                      {"neck_found", e.neck_found != 0},
                      {"heavy_side", std::int64_t{e.heavy_side}},
                      {"a_heavy", e.a_heavy},
                      {"a_light", e.a_light},
                      {"z_heavy", e.z_heavy},
                      {"z_light", e.z_light},
                      {"r12_fm", e.r12_fm},
                      {"r_neck_fm", e.r_neck_fm},
                      {"z_neck_fm", e.z_neck_fm}};
    return report;
}

report_t run_optimum(std::span<const double> params, std::int32_t n_rho_grid)
{
    report_t report = new_report("optimum", params);
    report.inputs = {{"n_rho_grid", std::int64_t{n_rho_grid}}};
    double optimal_shift = 0.0;
    double optimal_measure = 0.0;
    bool found = false;
    std::int32_t status = 0;
    core::compute_vorn_star_convexity_optimum_s(params, n_rho_grid, optimal_shift, optimal_measure, found,
                                                status);
    report.status = status;
    report.message = message_or_description(report.status, "");
    report.results = {{"found", found}, {"optimal_shift", optimal_shift}, {"optimal_measure", optimal_measure}};
    return report;
}

std::optional<plot_data_t> collect_plot_data(const report_t &radius_grid)
{
    const auto *theta = find_column(radius_grid, "theta");
    const auto *r = find_column(radius_grid, "r");
    if (radius_grid.status != 0 || theta == nullptr || r == nullptr || radius_grid.params.empty()) {
        return std::nullopt;
    }
    plot_data_t data;
    data.params = radius_grid.params;
    data.z_shift = find_double(radius_grid, "z_shift");
    data.theta = *theta;
    data.r = *r;

    // The profile and the neck come in the centre-of-mass placement; moving
    // them by (total shift - centre-of-mass shift) puts them where R(theta)
    // was measured, with the profile centre at z = z_shift.
    const auto &p = data.params;
    const int n_params = count_of(p);
    const double z_com = vorn_z_shift(p.data(), n_params);
    const double move = data.z_shift - z_com;
    data.z_centre_of_mass = move;

    data.z.assign(plot_profile_points, 0.0);
    data.rho.assign(plot_profile_points, 0.0);
    std::vector<double> drho_dz(plot_profile_points, 0.0);
    if (vorn_compute_rho_profile(p.data(), n_params, plot_profile_points, data.z.data(), data.rho.data(),
                                 drho_dz.data(), 0, nullptr) != VORN_STATUS_OK) {
        return std::nullopt;
    }
    for (double &z : data.z) {
        z += move;
    }

    int neck_found = 0;
    if (vorn_compute_neck(p.data(), n_params, &data.z_neck, &data.r_neck, &neck_found) == VORN_STATUS_OK &&
        neck_found != 0) {
        data.neck_found = true;
        data.z_neck += move;
    }
    return data;
}

}  // namespace vorn_tool
