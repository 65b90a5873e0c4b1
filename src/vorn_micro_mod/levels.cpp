// Single-particle levels of one nucleon kind in a shape: the data flow
// shape -> nodes -> fields at the nodes -> block matrices -> eigenvalues.
//
// Shape-independent: the oscillator functions at the nodes (quadrature.cpp,
// cached per N_max).  Per shape and kind: the signed distance and the fields
// at the nodes, the block matrices and their eigenvalues.
#include "block_matrix.hpp"
#include "central_field.hpp"
#include "coulomb_field.hpp"
#include "oscillator_basis.hpp"
#include "quadrature.hpp"
#include "eigenvalues.hpp"
#include "spin_orbit_field.hpp"
#include "surface_distance.hpp"
#include "woods_saxon_parameters.hpp"

#include <vorn_micro.hpp>
#include <vorn_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <numbers>
#include <string>
#include <utility>

namespace vorn_micro_mod {

namespace {

using namespace detail;

constexpr int status_invalid_inputs = VORN_STATUS_INVALID_PARAMS;

// The shape is judged on the grid the shape library's observables use, so
// that both accept and reject the same shapes.
constexpr std::int32_t validation_grid_points = 1001;
// hbar omega0 = 41 A^(-1/3) MeV (A. Bohr and B. R. Mottelson, Nuclear
// Structure I (1969)).
constexpr double oscillator_quantum_constant = 41.0;
// A nucleus needs at least two nucleons of each kind (one proton feels the
// field of Z - 1 others; pairing needs a pair).
constexpr int min_nucleons = 2;
// Midpoints in t of the moments <z^2> and <x^2> that set the frequency ratio.
constexpr int moment_points = 512;
// Length of the message buffer the shape library writes into.
constexpr std::size_t library_message_length = 256;

// The message text with every number printed as a double (%.0f for counts).
template <typename... Numbers>
std::string formatted(const char *format, Numbers... numbers) {
    std::array<char, 256> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, static_cast<double>(numbers)...);
    return buffer.data();
}

LevelsResult failure(int status, std::string message) {
    LevelsResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

// Node counts of convergence studies: beyond these the rules take long to
// build and the oscillator functions at the outermost nodes underflow.
constexpr int max_hermite_nodes = 400;
constexpr int max_laguerre_nodes = 200;
// A basis deformation beyond this (either way) describes no nucleus.
constexpr double max_frequency_ratio = 20.0;
// hbar omega0 within this factor of 41 A^(-1/3) MeV either way: far outside,
// the basis is much too narrow or too wide for the nucleus at any N_max.
constexpr double max_oscillator_quantum_factor = 10.0;

// 0 (the default) or a count within [lowest, highest].
bool nodes_within(int nodes, int lowest, int highest) noexcept {
    return nodes == 0 || (nodes >= lowest && nodes <= highest);
}

// The settings and nucleon numbers, checked before any shape work; an empty
// message when all is well.
std::string input_problem(int protons, int neutrons, const BasisSettings &settings) {
    if (settings.n_max < min_shells || settings.n_max > max_shells) {
        return formatted("N_max must lie within %.0f .. %.0f, got: %.0f", min_shells, max_shells,
                         settings.n_max);
    }
    if (!(std::isfinite(settings.hbar_omega0_mev) && settings.hbar_omega0_mev >= 0.0)) {
        return formatted("hbar omega0 must be finite and > 0 MeV, got: %.6g", settings.hbar_omega0_mev);
    }
    if (!(std::isfinite(settings.frequency_ratio) && settings.frequency_ratio >= 0.0)) {
        return formatted("Frequency ratio must be finite and > 0, got: %.6g", settings.frequency_ratio);
    }
    if (settings.frequency_ratio > 0.0 &&
        (settings.frequency_ratio < 1.0 / max_frequency_ratio || settings.frequency_ratio > max_frequency_ratio)) {
        return formatted("Frequency ratio must lie within %.6g .. %.6g, got: %.6g", 1.0 / max_frequency_ratio,
                         max_frequency_ratio, settings.frequency_ratio);
    }
    if (!nodes_within(settings.hermite_nodes, settings.n_max + 2, max_hermite_nodes) ||
        !nodes_within(settings.laguerre_nodes, settings.n_max / 2 + 2, max_laguerre_nodes)) {
        return formatted("Quadrature nodes must cover the basis and stay within %.0f (Hermite, at least N_max + 2) "
                         "and %.0f (Laguerre, at least N_max / 2 + 2), got: %.0f and %.0f",
                         max_hermite_nodes, max_laguerre_nodes, settings.hermite_nodes, settings.laguerre_nodes);
    }
    if (protons < min_nucleons) {
        return formatted("Proton number Z must be at least %.0f, got: %.0f", min_nucleons, protons);
    }
    if (neutrons < min_nucleons) {
        return formatted("Neutron number N must be at least %.0f, got: %.0f", min_nucleons, neutrons);
    }
    return {};
}

// The shape library's verdict; false with its status and message.
bool valid_shape(std::span<const double> params, LevelsResult &result) {
    std::array<char, library_message_length> message{};
    std::int32_t status = 0;
    vorn_parameterization_mod::rho_z_grid_t grid;
    vorn_parameterization_mod::compute_rho_z_grid_s(params, validation_grid_points, grid, status,
                                                    message);
    if (status == 0) {
        bool is_valid = false;
        vorn_parameterization_mod::validate_rho_grid_s(grid, params, is_valid, status, message);
        if (status == 0 && is_valid) {
            return true;
        }
    }
    std::string text(message.data(), message.size());
    text.erase(text.find_last_not_of(' ') + 1);
    result = failure(status == 0 ? status_invalid_inputs : status, text);
    return false;
}

// omega_perp / omega_z = sqrt(<z^2> / <x^2>) over the shape's volume: a / b
// for a spheroid of semi-axes a (along z) and b, 1 for the sphere.
double frequency_ratio_of(const shape_surface_t &surface) noexcept {
    if (surface.sphere()) {
        return 1.0;
    }
    double volume = 0.0;
    double z2 = 0.0;
    double rho4 = 0.0;
    for (int i = 0; i < moment_points; ++i) {
        const double t = std::numbers::pi * (i + 0.5) / moment_points;
        const meridian_point_t p = surface.at(t);
        const double slab = p.rho * p.rho * p.z_t;  // rho^2 dz / dt
        volume += slab;
        z2 += slab * p.z * p.z;
        rho4 += slab * p.rho * p.rho;
    }
    // <rho^2> = int rho^4 / 2 dz / int rho^2 dz, <x^2> = <rho^2> / 2
    const double x2 = 0.25 * rho4 / volume;
    return std::sqrt((z2 / volume) / x2);
}

// The basis describes the shape when the classical turning points of its
// highest states reach the surface of the central field: b_z sqrt(2 N_max + 1)
// beyond the farther tip along z and b_perp sqrt(2 N_max + 2) beyond the
// widest point.  Otherwise the levels would be those of the basis, not of the
// potential.
std::string coverage_problem(const shape_surface_t &surface, const oscillator_frequencies_t &f,
                             int n_max, double radius) {
    const double tip = radius * std::max(std::fabs(surface.z_top()), std::fabs(surface.z_bottom()));
    const double reach_z = f.b_z * std::sqrt(2.0 * n_max + 1.0);
    if (reach_z < tip) {
        return formatted("Shape too deformed for the oscillator basis: its tip at %.4g fm lies beyond "
                         "the basis' axial reach %.4g fm (raise N_max)", tip, reach_z);
    }
    const double width = radius * surface.rho_max();
    const double reach_rho = f.b_perp * std::sqrt(2.0 * n_max + 2.0);
    if (reach_rho < width) {
        return formatted("Shape too deformed for the oscillator basis: its width %.4g fm lies beyond "
                         "the basis' radial reach %.4g fm (raise N_max)", width, reach_rho);
    }
    return {};
}

struct nucleus_t {
    int protons;
    int neutrons;
    double mass_number;
    double cube_root;
};

block_inputs_t block_inputs(const shape_surface_t &surface, const oscillator_tables_t &tables,
                            const oscillator_frequencies_t &f, const nucleus_t &nucleus,
                            NucleonKind kind) {
    const woods_saxon_parameters_t &ws = universal_parameters;
    const woods_saxon_kind_t &q = ws.of(kind);
    const double asymmetry = (nucleus.neutrons - nucleus.protons) / nucleus.mass_number;
    const double depth = ws.depth * (1.0 + (q.isospin_sign * ws.isospin_factor * asymmetry));
    const woods_saxon_form_t central{depth, q.radius_constant * nucleus.cube_root, ws.diffuseness};
    const woods_saxon_form_t spin_orbit{depth, q.spin_orbit_radius_constant * nucleus.cube_root,
                                        ws.spin_orbit_diffuseness};
    const node_grid_t grid = make_node_grid(tables, f.b_perp, f.b_z);

    block_inputs_t in{&tables, f, std::vector<double>(grid.size(), 0.0), {}};
    // -V_osc = -(hbar omega_perp eta + hbar omega_z xi^2) / 2
    const std::size_t n_rho = grid.rho.size();
    for (std::size_t j = 0; j < grid.z.size(); ++j) {
        for (std::size_t k = 0; k < n_rho; ++k) {
            const double xi = tables.xi[j];
            in.potential[(j * n_rho) + k] =
                -0.5 * ((f.hbar_omega_perp * tables.eta[k]) + (f.hbar_omega_z * xi * xi));
        }
    }
    add_central_field(surface, grid, central, in.potential);
    if (kind == NucleonKind::proton) {
        add_coulomb_field(surface, grid, ws.coulomb_radius_constant * nucleus.cube_root,
                          nucleus.protons - 1.0, in.potential);
    }
    in.spin_orbit =
        spin_orbit_field(surface, grid, spin_orbit, spin_orbit_coupling(q.spin_orbit_strength, q.mass));
    return in;
}

void append_levels(const std::vector<double> &values, int omega2, int parity,
                   std::vector<SingleParticleLevel> &levels) {
    for (const double e : values) {
        levels.push_back({e, omega2, parity});
    }
}

// Eigenvalues of every block; parity blocks apart when it is conserved.
std::vector<SingleParticleLevel> all_levels(const block_inputs_t &in, int n_max, bool parity_conserved) {
    std::vector<SingleParticleLevel> levels;
    for (int omega2 = 1; omega2 <= largest_omega2(n_max); omega2 += 2) {
        const std::vector<basis_state_t> states = omega_block_states(n_max, omega2);
        const Eigen::MatrixXd h = block_matrix(in, states);
        if (!parity_conserved) {
            append_levels(symmetric_eigenvalues(h), omega2, 0, levels);
            continue;
        }
        for (const int parity : {+1, -1}) {
            std::vector<Eigen::Index> indices;
            for (std::size_t i = 0; i < states.size(); ++i) {
                if (state_parity(states[i]) == parity) {
                    indices.push_back(static_cast<Eigen::Index>(i));
                }
            }
            append_levels(symmetric_eigenvalues(principal_submatrix(h, indices)), omega2, parity, levels);
        }
    }
    std::stable_sort(levels.begin(), levels.end(),
                     [](const SingleParticleLevel &a, const SingleParticleLevel &b) {
                         return a.energy_mev < b.energy_mev;
                     });
    return levels;
}

LevelsResult compute_levels(std::span<const double> params, int protons, int neutrons, NucleonKind kind,
                            const BasisSettings &settings) {
    if (std::string problem = input_problem(protons, neutrons, settings); !problem.empty()) {
        return failure(status_invalid_inputs, problem);
    }
    LevelsResult result;
    if (!valid_shape(params, result)) {
        return result;
    }
    const shape_surface_t surface(params);
    const double mass_number = static_cast<double>(protons) + static_cast<double>(neutrons);
    const nucleus_t nucleus{protons, neutrons, mass_number, std::cbrt(mass_number)};
    const double default_quantum = oscillator_quantum_constant / nucleus.cube_root;
    const double hbar_omega0 = (settings.hbar_omega0_mev > 0.0) ? settings.hbar_omega0_mev : default_quantum;
    if (hbar_omega0 < default_quantum / max_oscillator_quantum_factor ||
        hbar_omega0 > default_quantum * max_oscillator_quantum_factor) {
        return failure(status_invalid_inputs,
                       formatted("hbar omega0 must lie within %.4g .. %.4g MeV (a tenth to ten times "
                                 "41 A^(-1/3)), got: %.6g",
                                 default_quantum / max_oscillator_quantum_factor,
                                 default_quantum * max_oscillator_quantum_factor, hbar_omega0));
    }
    const double ratio =
        (settings.frequency_ratio > 0.0) ? settings.frequency_ratio : frequency_ratio_of(surface);
    const woods_saxon_kind_t &q = universal_parameters.of(kind);
    const oscillator_frequencies_t f = oscillator_frequencies(hbar_omega0, ratio, q.mass);
    if (std::string problem = coverage_problem(surface, f, settings.n_max,
                                               q.radius_constant * nucleus.cube_root);
        !problem.empty()) {
        return failure(status_invalid_inputs, problem);
    }
    const bool default_nodes = settings.hermite_nodes == 0 && settings.laguerre_nodes == 0;
    oscillator_tables_t own_tables;
    if (!default_nodes) {
        own_tables = make_oscillator_tables(
            settings.n_max,
            settings.hermite_nodes > 0 ? settings.hermite_nodes : default_hermite_nodes(settings.n_max),
            settings.laguerre_nodes > 0 ? settings.laguerre_nodes : default_laguerre_nodes(settings.n_max));
    }
    const oscillator_tables_t &tables = default_nodes ? default_oscillator_tables(settings.n_max) : own_tables;
    const block_inputs_t in = block_inputs(surface, tables, f, nucleus, kind);
    result.levels = all_levels(in, settings.n_max, surface.reflection_symmetric());
    result.hbar_omega0_mev = hbar_omega0;
    result.frequency_ratio = ratio;
    return result;
}

}  // namespace

LevelsResult single_particle_levels(std::span<const double> params, int protons, int neutrons,
                                    NucleonKind kind, const BasisSettings &settings) noexcept {
    try {
        return compute_levels(params, protons, neutrons, kind, settings);
    } catch (const std::bad_alloc &) {
        return failure(status_invalid_inputs, "Out of memory while building the single-particle levels");
    } catch (...) {
        return failure(status_invalid_inputs, "Single-particle levels failed unexpectedly");
    }
}

}  // namespace vorn_micro_mod
