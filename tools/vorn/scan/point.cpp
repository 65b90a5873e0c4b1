#include "scan/point.hpp"

#include "shape/commands.hpp"
#include "common/numbers.hpp"
#include "common/report.hpp"
#include "common/support.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_tool {

namespace {

using group = output_group_t;
using kind = column_kind_t;

bool always(const point_result_t &)
{
    return true;
}

bool shape_valid(const point_result_t &p)
{
    return p.status == VORN_STATUS_OK;
}

bool neck_exists(const point_result_t &p)
{
    return p.neck_found;
}

bool observables_valid(const point_result_t &p)
{
    return p.observables_status == VORN_STATUS_OK;
}

// The fragments exist only where the observables found a neck to split at.
bool split_valid(const point_result_t &p)
{
    return p.observables_status == VORN_STATUS_OK && p.observables.neck_found != 0;
}

bool micro_valid(const point_result_t &p)
{
    return p.micro_status == VORN_STATUS_OK;
}

bool energy_valid(const point_result_t &p)
{
    return p.energy_status == VORN_STATUS_OK;
}

bool inertia_valid(const point_result_t &p)
{
    return p.inertia_status == VORN_STATUS_OK;
}

bool fragments_valid(const point_result_t &p)
{
    return p.energy_status == VORN_STATUS_OK && p.energy.neck_found != 0;
}

// The neck's own position and radius come from vorn_compute_neck; the
// observables' copies of them are not repeated.
const scalar_column_t columns[] = {
    {"status", group::status, kind::integer, "", "status of the shape pipeline (0 valid and star-convex)",
     [](const point_result_t &p) { return double(p.status); }, always},
    {"z_shift", group::shape, kind::real, "R0", "total shift of the star-convex placement",
     [](const point_result_t &p) { return p.z_shift; }, shape_valid},
    {"r_theta_0", group::shape, kind::real, "R0", "tip distance R(theta = 0)",
     [](const point_result_t &p) { return p.r_theta_0; }, shape_valid},
    {"r_theta_pi", group::shape, kind::real, "R0", "tip distance R(theta = pi)",
     [](const point_result_t &p) { return p.r_theta_pi; }, shape_valid},
    {"neck_found", group::neck, kind::flag, "", "whether the shape has a neck (1) or not (0)",
     [](const point_result_t &p) { return p.neck_found ? 1.0 : 0.0; }, always},
    {"z_neck", group::neck, kind::real, "R0", "position of the neck, centre of mass at z = 0",
     [](const point_result_t &p) { return p.z_neck; }, neck_exists},
    {"r_neck", group::neck, kind::real, "R0", "radius of the neck",
     [](const point_result_t &p) { return p.r_neck; }, neck_exists},
    {"observables_status", group::observables, kind::integer, "", "status of the observables (0 computed)",
     [](const point_result_t &p) { return double(p.observables_status); }, always},
    {"volume", group::observables, kind::real, "R0^3", "volume",
     [](const point_result_t &p) { return p.observables.volume; }, observables_valid},
    {"z_center_of_mass", group::observables, kind::real, "R0", "centre of mass, 0 up to quadrature error",
     [](const point_result_t &p) { return p.observables.z_center_of_mass; }, observables_valid},
    {"q1", group::observables, kind::real, "R0^4", "multipole moment Q1 = integral of r P1(cos theta) dV",
     [](const point_result_t &p) { return p.observables.q[0]; }, observables_valid},
    {"q2", group::observables, kind::real, "R0^5", "multipole moment Q2 = integral of r^2 P2(cos theta) dV",
     [](const point_result_t &p) { return p.observables.q[1]; }, observables_valid},
    {"q3", group::observables, kind::real, "R0^6", "multipole moment Q3 = integral of r^3 P3(cos theta) dV",
     [](const point_result_t &p) { return p.observables.q[2]; }, observables_valid},
    {"q4", group::observables, kind::real, "R0^7", "multipole moment Q4 = integral of r^4 P4(cos theta) dV",
     [](const point_result_t &p) { return p.observables.q[3]; }, observables_valid},
    {"q5", group::observables, kind::real, "R0^8", "multipole moment Q5 = integral of r^5 P5(cos theta) dV",
     [](const point_result_t &p) { return p.observables.q[4]; }, observables_valid},
    {"q6", group::observables, kind::real, "R0^9", "multipole moment Q6 = integral of r^6 P6(cos theta) dV",
     [](const point_result_t &p) { return p.observables.q[5]; }, observables_valid},
    {"volume_left", group::observables, kind::real, "R0^3", "volume of the fragment at z < z_neck",
     [](const point_result_t &p) { return p.observables.volume_left; }, split_valid},
    {"volume_right", group::observables, kind::real, "R0^3", "volume of the fragment at z > z_neck",
     [](const point_result_t &p) { return p.observables.volume_right; }, split_valid},
    {"fraction_left", group::observables, kind::real, "1", "volume fraction of the fragment at z < z_neck",
     [](const point_result_t &p) { return p.observables.fraction_left; }, split_valid},
    {"fraction_right", group::observables, kind::real, "1", "volume fraction of the fragment at z > z_neck",
     [](const point_result_t &p) { return p.observables.fraction_right; }, split_valid},
    {"mass_left", group::observables, kind::real, "nucleons", "mass number of the fragment at z < z_neck",
     [](const point_result_t &p) { return p.observables.mass_left; }, split_valid},
    {"mass_right", group::observables, kind::real, "nucleons", "mass number of the fragment at z > z_neck",
     [](const point_result_t &p) { return p.observables.mass_right; }, split_valid},
    {"z_left", group::observables, kind::real, "R0", "centre of mass of the fragment at z < z_neck",
     [](const point_result_t &p) { return p.observables.z_left; }, split_valid},
    {"z_right", group::observables, kind::real, "R0", "centre of mass of the fragment at z > z_neck",
     [](const point_result_t &p) { return p.observables.z_right; }, split_valid},
    {"r12", group::observables, kind::real, "R0", "distance between the fragments' centres of mass",
     [](const point_result_t &p) { return p.observables.r12; }, split_valid},
    // Liquid-drop energy of the nucleus (--protons, --neutrons, --model, --r0).
    {"energy_status", group::nucleus, kind::integer, "", "status of the energy and units (0 computed)",
     [](const point_result_t &p) { return double(p.energy_status); }, always},
    {"b_surface", group::energy, kind::real, "1", "surface area relative to the sphere, B_s",
     [](const point_result_t &p) { return p.energy.b_surface; }, energy_valid},
    {"b_coulomb", group::energy, kind::real, "1", "Coulomb energy relative to the sphere, B_c",
     [](const point_result_t &p) { return p.energy.b_coulomb; }, energy_valid},
    {"b_curvature", group::energy, kind::real, "1", "curvature integral relative to the sphere, B_k",
     [](const point_result_t &p) { return p.energy.b_curvature; }, energy_valid},
    {"e_surface", group::energy, kind::real, "MeV", "surface energy relative to the sphere, E_s0 (B_s - 1)",
     [](const point_result_t &p) { return p.energy.e_surface; }, energy_valid},
    {"e_coulomb", group::energy, kind::real, "MeV", "Coulomb energy relative to the sphere, E_c0 (B_c - 1)",
     [](const point_result_t &p) { return p.energy.e_coulomb; }, energy_valid},
    {"e_curvature", group::energy, kind::real, "MeV", "curvature energy relative to the sphere, E_k0 (B_k - 1)",
     [](const point_result_t &p) { return p.energy.e_curvature; }, energy_valid},
    {"e_deformation", group::energy, kind::real, "MeV", "liquid-drop deformation energy E_def",
     [](const point_result_t &p) { return p.energy.e_deformation; }, energy_valid},
    // The same shape in physical units.
    {"radius_fm", group::units, kind::real, "fm", "radius of the sphere of equal volume, R0 = r0 A^(1/3)",
     [](const point_result_t &p) { return p.energy.radius_fm; }, energy_valid},
    {"q20", group::units, kind::real, "b", "quadrupole moment Q20 = <2z^2 - x^2 - y^2>, mass-weighted",
     [](const point_result_t &p) { return p.energy.q20; }, energy_valid},
    {"q20_charge_b", group::units, kind::real, "b", "charge quadrupole moment (Z/A) Q20, uniform charge density",
     [](const point_result_t &p) { return p.q20_charge; }, energy_valid},
    {"q30", group::units, kind::real, "b^(3/2)", "octupole moment Q30 = <r^3 P3>, mass-weighted",
     [](const point_result_t &p) { return p.energy.q30; }, energy_valid},
    {"q40", group::units, kind::real, "b^2", "hexadecapole moment Q40 = <r^4 P4>, mass-weighted",
     [](const point_result_t &p) { return p.energy.q40; }, energy_valid},
    {"beta2", group::units, kind::real, "1", "beta2 = sqrt(20 pi) <r^2 P2> / (3 A R0^2)",
     [](const point_result_t &p) { return p.energy.beta2; }, energy_valid},
    {"beta3", group::units, kind::real, "1", "beta3 = sqrt(28 pi) <r^3 P3> / (3 A R0^3)",
     [](const point_result_t &p) { return p.energy.beta3; }, energy_valid},
    {"beta4", group::units, kind::real, "1", "beta4 = sqrt(36 pi) <r^4 P4> / (3 A R0^4)",
     [](const point_result_t &p) { return p.energy.beta4; }, energy_valid},
    {"heavy_side", group::units, kind::integer, "", "side of the heavy fragment: 1 at +z, -1 at -z, 0 no neck",
     [](const point_result_t &p) { return double(p.energy.heavy_side); }, always},
    {"a_heavy", group::units, kind::real, "nucleons", "mass number of the heavy fragment",
     [](const point_result_t &p) { return p.energy.a_heavy; }, fragments_valid},
    {"a_light", group::units, kind::real, "nucleons", "mass number of the light fragment",
     [](const point_result_t &p) { return p.energy.a_light; }, fragments_valid},
    {"z_heavy", group::units, kind::real, "protons", "charge of the heavy fragment (uniform charge density)",
     [](const point_result_t &p) { return p.energy.z_heavy; }, fragments_valid},
    {"z_light", group::units, kind::real, "protons", "charge of the light fragment (uniform charge density)",
     [](const point_result_t &p) { return p.energy.z_light; }, fragments_valid},
    {"r12_fm", group::units, kind::real, "fm", "distance between the fragments' centres of mass",
     [](const point_result_t &p) { return p.energy.r12_fm; }, fragments_valid},
    {"r_neck_fm", group::units, kind::real, "fm", "radius of the neck",
     [](const point_result_t &p) { return p.energy.r_neck_fm; }, fragments_valid},
    {"z_neck_fm", group::units, kind::real, "fm", "position of the neck, centre of mass at z = 0",
     [](const point_result_t &p) { return p.energy.z_neck_fm; }, fragments_valid},
    // Shell and pairing corrections (--outputs micro; in the order of micro_fields()).
    {"micro_status", group::micro, kind::integer, "", "status of the microscopic energy (0 computed)",
     [](const point_result_t &p) { return double(p.micro_status); }, always},
    {"e_shell_n", group::micro, kind::real, "MeV", "Strutinsky shell correction of the neutrons",
     [](const point_result_t &p) { return p.micro[0]; }, micro_valid},
    {"e_shell_p", group::micro, kind::real, "MeV", "Strutinsky shell correction of the protons",
     [](const point_result_t &p) { return p.micro[1]; }, micro_valid},
    {"e_pair_n", group::micro, kind::real, "MeV", "BCS pairing correction of the neutrons",
     [](const point_result_t &p) { return p.micro[2]; }, micro_valid},
    {"e_pair_p", group::micro, kind::real, "MeV", "BCS pairing correction of the protons",
     [](const point_result_t &p) { return p.micro[3]; }, micro_valid},
    {"gap_n", group::micro, kind::real, "MeV", "BCS pairing gap of the neutrons (0: collapsed)",
     [](const point_result_t &p) { return p.micro[4]; }, micro_valid},
    {"gap_p", group::micro, kind::real, "MeV", "BCS pairing gap of the protons (0: collapsed)",
     [](const point_result_t &p) { return p.micro[5]; }, micro_valid},
    {"fermi_n", group::micro, kind::real, "MeV", "BCS Fermi level of the neutrons",
     [](const point_result_t &p) { return p.micro[6]; }, micro_valid},
    {"fermi_p", group::micro, kind::real, "MeV", "BCS Fermi level of the protons",
     [](const point_result_t &p) { return p.micro[7]; }, micro_valid},
    {"e_micro", group::micro, kind::real, "MeV", "shell plus pairing corrections of both kinds",
     [](const point_result_t &p) { return p.micro[8]; }, micro_valid},
    {"e_total", group::micro, kind::real, "MeV", "energy relative to the spherical liquid drop, E_def + e_micro",
     [](const point_result_t &p) { return p.micro[9]; }, micro_valid},
    // The inertia's own columns m_<q_i>_<q_j> depend on the scan's coordinates
    // (inertia_columns) and follow the scalar ones.
    {"inertia_status", group::inertia, kind::integer, "", "status of the inertia (0 computed)",
     [](const point_result_t &p) { return double(p.inertia_status); }, always},
};

bool selected(const scan_definition_t &def, group g)
{
    switch (g) {
    case group::status: return true;
    case group::shape: return def.outputs.shape;
    case group::neck: return def.outputs.neck;
    case group::observables: return def.outputs.observables;
    case group::nucleus: return def.outputs.nucleus();
    case group::energy: return def.outputs.energy;
    case group::units: return def.outputs.units;
    case group::micro: return def.outputs.micro;
    case group::inertia: return def.outputs.inertia;
    }
    return false;
}

// The text of one value of `column`: integers in full, flags as `yes` or
// `no`, reals as `real` writes them.
std::string value_text(const scalar_column_t &column, double value, std::string_view yes, std::string_view no,
                       std::string (*real)(double))
{
    switch (column.kind) {
    case kind::integer: return std::to_string(static_cast<std::int64_t>(value));
    case kind::flag: return std::string(value != 0.0 ? yes : no);
    case kind::real: break;
    }
    return real(value);
}

std::string csv_value(const scalar_column_t &column, double value)
{
    return value_text(column, value, "1", "0", format_roundtrip);
}

std::string json_value(const scalar_column_t &column, double value)
{
    return value_text(column, value, "true", "false", json_number);
}

// The observables of a valid shape carry the neck exactly as vorn_compute_neck
// finds it (same grid, same refinement, same bits), so the neck is searched
// again only where they could not be computed.
// The microscopic energy of the point (with its own liquid-drop energy: the
// micro output does not need the energy output).
void take_micro(point_result_t &p, const micro_setup_t &setup)
{
    const auto energy = vorn_micro_mod::micro_energy(p.params, setup.protons, setup.neutrons, setup.settings);
    p.micro_status = energy.status;
    if (energy.status == VORN_STATUS_OK) {
        const auto values = micro_values(energy);
        std::copy(values.begin(), values.end(), p.micro.begin());
    }
}

void take_neck(point_result_t &p, bool observables_computed)
{
    if (observables_computed && p.observables_status == VORN_STATUS_OK) {
        p.neck_found = p.observables.neck_found != 0;
        p.z_neck = p.observables.z_neck;
        p.r_neck = p.observables.r_neck;
        return;
    }
    const neck_outcome_t neck = compute_neck(p.params, std::nullopt);
    p.neck_found = neck.neck_found;
    p.z_neck = neck.z_neck;
    p.r_neck = neck.r_neck;
}

struct inertia_outcome_t {
    int status = 0;
    std::vector<double> values;  // n x n, M R0^2
};

// The tensor in M R0^2 only: the mass number enters the hbar^2/MeV form,
// which the scan does not write, so the observables' one serves.
inertia_outcome_t compute_inertia(const std::vector<double> &params, const std::vector<std::int32_t> &coordinates,
                                  double mass_number)
{
    inertia_outcome_t out;
    out.values.assign(coordinates.size() * coordinates.size(), 0.0);
    const std::vector<int> indices(coordinates.begin(), coordinates.end());
    out.status = vorn_compute_inertia(params.data(), static_cast<int>(params.size()), indices.data(),
                                      static_cast<int>(indices.size()), mass_number, VORN_LSD_R0, out.values.data(),
                                      nullptr, 0, nullptr);
    return out;
}

}  // namespace

double scalar_column_t::value(const point_result_t &point) const
{
    if (kind == column_kind_t::real && !valid(point)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return get(point);
}

bool radii_valid(const point_result_t &point)
{
    return point.status == VORN_STATUS_OK;
}

point_result_t evaluate_point(const scan_definition_t &def, std::int64_t index)
{
    point_result_t p;
    p.index = index;
    def.params_of(index, p.params);

    // The radius grid runs the shape pipeline itself, and its ends are the
    // two tip distances exactly, so it answers for the shape as well and the
    // pipeline runs once per point.
    if (def.outputs.radius_grid) {
        const auto n_rho = def.n_rho_grid_given ? std::optional<std::int32_t>(def.n_rho_grid) : std::nullopt;
        radius_grid_outcome_t grid = compute_radius_grid(p.params, def.n_grid, n_rho, def.fast);
        p.status = grid.status;
        p.message = std::move(grid.message);
        p.z_shift = grid.z_shift;
        if (grid.status == VORN_STATUS_OK && !grid.r.empty()) {
            p.r_theta_0 = grid.r.front();
            p.r_theta_pi = grid.r.back();
        }
        p.r = std::move(grid.r);
    } else {
        shape_outcome_t shape = compute_shape(p.params, def.n_rho_grid, def.fast);
        p.status = shape.status;
        p.message = std::move(shape.message);
        p.z_shift = shape.z_shift;
        p.r_theta_0 = shape.r_theta_0;
        p.r_theta_pi = shape.r_theta_pi;
    }
    // Rows are lines: a message must never break one.
    p.message = one_line(p.status == VORN_STATUS_OK ? std::string() : std::move(p.message));

    if (def.outputs.observables) {
        const observables_outcome_t observables = compute_observables(p.params, def.mass_number);
        p.observables_status = observables.status;
        p.observables = observables.values;
    }
    if (def.outputs.nucleus()) {
        const energy_outcome_t energy = compute_energy(p.params, def.nucleus);
        p.energy_status = energy.status;
        p.energy = energy.values;
        p.q20_charge = energy.values.q20 * (def.nucleus.protons / energy.values.mass_number);
        // A valid shape whose energy fails says why in the row's message.
        if (p.status == VORN_STATUS_OK && energy.status != VORN_STATUS_OK) {
            p.message = one_line("energy: " + energy.message);
        }
    }
    if (def.outputs.micro) {
        take_micro(p, def.micro);
    }
    if (def.outputs.neck) {
        take_neck(p, def.outputs.observables);
    }
    if (def.outputs.inertia) {
        const std::vector<std::int32_t> coordinates = inertia_coordinates(def);
        inertia_outcome_t inertia = compute_inertia(p.params, coordinates, def.mass_number);
        p.inertia_status = inertia.status;
        p.inertia = std::move(inertia.values);
    }
    return p;
}

std::vector<std::int32_t> inertia_coordinates(const scan_definition_t &def)
{
    std::vector<std::int32_t> coordinates;
    if (def.is_grid()) {
        for (const auto &axis : def.axes) {
            coordinates.push_back(static_cast<std::int32_t>(axis.param));
        }
    } else {
        for (std::size_t k = 0; k < def.n_params; ++k) {
            coordinates.push_back(static_cast<std::int32_t>(k));
        }
    }
    return coordinates;
}

std::vector<inertia_column_t> inertia_columns(const scan_definition_t &def)
{
    std::vector<inertia_column_t> columns;
    if (!def.outputs.inertia) {
        return columns;
    }
    const std::vector<std::int32_t> q = inertia_coordinates(def);
    for (std::size_t i = 0; i < q.size(); ++i) {
        for (std::size_t j = i; j < q.size(); ++j) {
            columns.push_back({"m_" + param_name(static_cast<std::size_t>(q[i])) + "_" +
                                   param_name(static_cast<std::size_t>(q[j])),
                               i * q.size() + j});
        }
    }
    return columns;
}

double inertia_value(const point_result_t &point, std::size_t entry)
{
    return inertia_valid(point) && entry < point.inertia.size() ? point.inertia[entry]
                                                                 : std::numeric_limits<double>::quiet_NaN();
}

std::vector<const scalar_column_t *> scalar_columns(const scan_definition_t &def)
{
    std::vector<const scalar_column_t *> out;
    for (const auto &column : columns) {
        if (selected(def, column.group)) {
            out.push_back(&column);
        }
    }
    return out;
}

const scalar_column_t *find_scalar_column(std::string_view name)
{
    for (const auto &column : columns) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

namespace {

// m_<p>_<q> for two parameter names: a column the inertia may write.
bool is_inertia_name(std::string_view name)
{
    if (!name.starts_with("m_")) {
        return false;
    }
    const std::string_view pair = name.substr(2);
    for (std::size_t cut = pair.find('_'); cut != std::string_view::npos; cut = pair.find('_', cut + 1)) {
        if (param_index(pair.substr(0, cut)) && param_index(pair.substr(cut + 1))) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_output_name(std::string_view name)
{
    constexpr std::string_view fixed[] = {"index", "status", "message", "r", "theta", "done", "params", "parameter",
                                          "row", "scan", "shard", "mass_number", "protons", "neutrons", "r0"};
    const bool radius = name.size() > 2 && name.starts_with("r_") &&
                        std::all_of(name.begin() + 2, name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    return radius || is_inertia_name(name) || find_scalar_column(name) != nullptr ||
           std::find(std::begin(fixed), std::end(fixed), name) != std::end(fixed);
}

std::string scalar_column_names()
{
    std::string names;
    for (const auto &column : columns) {
        names += (names.empty() ? "" : ", ") + std::string(column.name);
    }
    return names;
}

std::string csv_header(const scan_definition_t &def)
{
    std::string out = "index";
    for (std::size_t i = 0; i < def.n_params; ++i) {
        out += ',';
        out += param_name(i);
    }
    for (const auto &column : def.extra_columns) {
        out += ',';
        out += column.name;
    }
    out += ",status,message";
    for (const auto *column : scalar_columns(def)) {
        if (column->group != group::status) {
            out += ",";
            out += column->name;
        }
    }
    for (const auto &column : inertia_columns(def)) {
        out += ',';
        out += column.name;
    }
    if (def.outputs.radius_grid) {
        for (std::int32_t i = 0; i < def.n_grid; ++i) {
            out += ",r_";
            out += std::to_string(i);
        }
    }
    out += '\n';
    return out;
}

void append_csv_row(std::string &out, const scan_definition_t &def, const point_result_t &point)
{
    out += std::to_string(point.index);
    for (const double v : point.params) {
        out += ',';
        append_roundtrip(out, v);
    }
    for (const auto &column : def.extra_columns) {
        out += ',';
        out += csv_field(column.texts[static_cast<std::size_t>(point.index)]);
    }
    out += ',';
    out += std::to_string(point.status);
    out += ',';
    out += csv_field(point.message);
    for (const auto *column : scalar_columns(def)) {
        if (column->group != group::status) {
            out += ',';
            out += csv_value(*column, column->value(point));
        }
    }
    for (const auto &column : inertia_columns(def)) {
        out += ',';
        out += format_roundtrip(inertia_value(point, column.entry));
    }
    const bool radii = radii_valid(point);
    for (const double v : point.r) {
        out += ',';
        if (radii) {
            append_roundtrip(out, v);
        } else {
            out += "nan";
        }
    }
    out += '\n';
}

void append_jsonl_row(std::string &out, const scan_definition_t &def, const point_result_t &point)
{
    out += "{\"index\": " + std::to_string(point.index);
    for (std::size_t i = 0; i < point.params.size(); ++i) {
        out += ", \"" + param_name(i) + "\": " + json_number(point.params[i]);
    }
    for (const auto &column : def.extra_columns) {
        const auto row = static_cast<std::size_t>(point.index);
        out += ", ";
        append_json_string(out, column.name);
        out += ": ";
        if (column.numeric) {
            out += json_number(column.values[row]);
        } else {
            append_json_string(out, column.texts[row]);
        }
    }
    out += ", \"status\": " + std::to_string(point.status) + ", \"message\": ";
    append_json_string(out, point.message);
    for (const auto *column : scalar_columns(def)) {
        if (column->group != group::status) {
            out += ", \"";
            out += column->name;
            out += "\": " + json_value(*column, column->value(point));
        }
    }
    for (const auto &column : inertia_columns(def)) {
        out += ", \"" + column.name + "\": " + json_number(inertia_value(point, column.entry));
    }
    if (def.outputs.radius_grid) {
        const bool radii = radii_valid(point);
        out += ", \"r\": [";
        for (std::size_t i = 0; i < point.r.size(); ++i) {
            out += (i == 0 ? "" : ", ") + (radii ? json_number(point.r[i]) : std::string("null"));
        }
        out += ']';
    }
    out += "}\n";
}

}  // namespace vorn_tool
