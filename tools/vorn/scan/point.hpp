// One point of a scan: its computation, and its columns in every format.
// A point depends on nothing but its index and the scan's definition, so any
// thread may compute it and the output is the same whatever the scheduling.
#ifndef VORN_TOOL_SCAN_POINT_HPP
#define VORN_TOOL_SCAN_POINT_HPP

#include "scan/definition.hpp"

#include "vorn_parameterization.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_tool {

// Every field travels between MPI ranks in scan/mpi_codec.cpp: a field
// added here is added there too.
struct point_result_t {
    std::int64_t index = 0;
    std::vector<double> params;

    // The shape pipeline (vorn_compute_shape, or the radius grid's own run of
    // it when the radius grid is asked for): status 0 means valid and
    // star-convex.
    int status = 0;
    std::string message;
    double z_shift = 0.0;
    double r_theta_0 = 0.0;
    double r_theta_pi = 0.0;

    bool neck_found = false;
    double z_neck = 0.0;
    double r_neck = 0.0;

    int observables_status = 0;
    vorn_observables_t observables{};

    // The energy and units outputs (one vorn_compute_energy call).
    int energy_status = 0;
    vorn_energy_t energy{};
    // The charge quadrupole moment (Z/A) Q20 of a uniform charge density, b.
    double q20_charge = 0.0;

    std::vector<double> r;  // the radius grid, n_grid values

    // The micro output: status of the microscopic energy and micro_values().
    int micro_status = 0;
    std::array<double, micro_value_count> micro{};
    // The inertia output (one vorn_compute_inertia call): the n x n tensor
    // of inertia_coordinates(def), row by row, in M R0^2.
    int inertia_status = 0;
    std::vector<double> inertia;
};

point_result_t evaluate_point(const scan_definition_t &def, std::int64_t index);

enum class output_group_t { status, shape, neck, observables, nucleus, energy, units, micro, inertia };

// How a column is stored: status codes as int32, flags as 0/1, the rest as
// doubles.
enum class column_kind_t { integer, flag, real };

// A scalar output column, described once for every format: its name (CSV
// column, JSON key, HDF5 dataset), how it is stored, its units and long name
// (HDF5 attributes `units` and `long_name`; "" for none), how it is read from
// a point, and whether it means something for this point (its entry
// succeeded; a neck exists for the neck's position).  Where it does not, a
// real column holds NaN rather than the library's zero after a failure, so
// that no failed shape reads as a value.  A new output adds its rows to the
// table in point.cpp and its group to `selected`.
struct scalar_column_t {
    std::string_view name;
    output_group_t group;
    column_kind_t kind;
    std::string_view units;
    std::string_view long_name;
    double (*get)(const point_result_t &);
    bool (*valid)(const point_result_t &);

    // The value written for `point`: get(point), or NaN for a real column
    // without a meaning there.
    [[nodiscard]] double value(const point_result_t &point) const;
};

// Whether the radius grid of the point holds radii: only a shape that passed
// the whole pipeline has them; otherwise they are written as NaN.
bool radii_valid(const point_result_t &point);

// Units and long name of the radius grid `r` and of its angles `theta`.
inline constexpr std::string_view radius_units = "R0";
inline constexpr std::string_view radius_long_name = "R(theta) of the star-convex placement";
inline constexpr std::string_view theta_units = "rad";
inline constexpr std::string_view theta_long_name = "polar angle theta";

// The coordinates of the inertia output: the scan's grid axes, or every
// parameter column of a file scan (indices into the vector, 0 for c).
std::vector<std::int32_t> inertia_coordinates(const scan_definition_t &def);

// One column of the inertia output: m_<q_i>_<q_j> for i <= j over the
// coordinates in their order (m_c_c, m_c_a3, ...), and where it sits in the
// point's n x n tensor.
struct inertia_column_t {
    std::string name;
    std::size_t entry = 0;
};
std::vector<inertia_column_t> inertia_columns(const scan_definition_t &def);
inline constexpr std::string_view inertia_units = "M R0^2";
inline constexpr std::string_view inertia_long_name =
    "Werner-Wheeler inertia (irrotational flow), M the nucleus' mass";

// The value of an inertia column at a point: NaN where the inertia failed.
double inertia_value(const point_result_t &point, std::size_t entry);

// The scalar output columns of the scan, in output order: status first.
std::vector<const scalar_column_t *> scalar_columns(const scan_definition_t &def);

// A scalar output column by name, or nullptr.
const scalar_column_t *find_scalar_column(std::string_view name);

// Whether `name` is taken by the outputs in some format (index, status,
// message, a scalar column, the radius grid's r, r_i and theta, HDF5's done,
// params, parameter and row and its scalar coordinates of the nucleus), so
// that no passed-through column can shadow it.
bool is_output_name(std::string_view name);

// Every scalar column name, for messages.
std::string scalar_column_names();

// The CSV header line (with its newline) and one row per point.  Columns:
// index, the parameter vector, status, message, the scalar outputs, and
// r_0 ... r_(n-1) for the radius grid.
std::string csv_header(const scan_definition_t &def);
void append_csv_row(std::string &out, const scan_definition_t &def, const point_result_t &point);

// One JSON object per line with the same names; the radius grid as an array r.
void append_jsonl_row(std::string &out, const scan_definition_t &def, const point_result_t &point);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_POINT_HPP
