// What a scan computes: its shapes (a grid over named parameters, or the rows
// of a CSV file) and the outputs asked for each shape.  Everything here is
// checked before any shape is computed, so that a malformed request ends with
// one line and exit 2 instead of a half-written output.
#ifndef VORN_TOOL_SCAN_DEFINITION_HPP
#define VORN_TOOL_SCAN_DEFINITION_HPP

#include "common/support.hpp"
#include "micro/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn_tool {

// Highest parameter a scan names: a51, the 50th vector entry and the last one
// the library's shape records keep, so that every named value reaches every
// output, the radius grid included.
inline constexpr std::size_t max_scan_params = 50;

// Largest scan, before sharding.  Far beyond what a cluster computes in a
// week, and small enough that every index and product of axis sizes stays
// exact in 64 bits.
inline constexpr std::int64_t max_scan_points = 1'000'000'000'000;

// Largest number of shards of one scan.
inline constexpr std::int64_t max_shards = 1'000'000;

// The command line of `vorn scan`, as given; read by build_scan_definition.
struct scan_options_t {
    std::vector<std::string> grids;    // NAME=START:STOP:COUNT or NAME=VALUE, first one slowest
    std::vector<std::string> sets;     // NAME=VALUE
    std::string input;                 // CSV file of shapes
    std::vector<std::string> outputs;  // status, shape, neck, observables, energy, units, radius-grid, inertia
    std::string n_grid;
    std::string n_rho_grid;
    std::string mass_number;
    std::string protons;   // the nucleus of the energy and units outputs
    std::string neutrons;
    std::string model;
    std::string r0;
    std::string format = "csv";
    std::string output;
    std::string threads;
    std::string shard;
    bool resume = false;
    std::string rank_timeout;  // MPI: seconds a rank holding work may stay silent
    bool fast = false;  // the fast path for the shape pipeline and the radius grid
    std::string plot;
    std::string plot_quantity;
    std::string plot_x;  // a quantity along x instead of the first grid parameter
    std::string plot_y;
    micro_texts_t micro;  // settings of the micro output
};

struct axis_t {
    std::size_t param = 0;       // index in the parameter vector
    std::vector<double> values;  // in the order given, endpoints exact
};

struct index_range_t {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    [[nodiscard]] std::int64_t size() const { return end - begin; }
};

struct scan_outputs_t {
    bool shape = false;
    bool neck = false;
    bool observables = false;
    bool energy = false;  // liquid-drop functionals and deformation energy
    bool units = false;   // moments, deformations and fragments in physical units
    bool radius_grid = false;
    bool micro = false;   // shell and pairing corrections, microscopic-macroscopic energy
    bool inertia = false;  // Werner-Wheeler inertia of the coordinates the scan varies
    [[nodiscard]] bool nucleus() const { return energy || units || micro; }
};

// A column of the shape file that is no parameter (an ID, an energy from
// another code): passed through to every output beside the parameters.
struct extra_column_t {
    std::string name;
    std::vector<std::string> texts;  // one per shape, as in the file (blanks around trimmed)
    bool numeric = true;             // every non-empty text reads as a number
    std::vector<double> values;      // when numeric: the numbers, NaN for an empty field

    // Sets numeric and values from the texts.
    void classify();
};

struct scan_definition_t {
    // A grid scan has axes and keeps the fixed entries (--set, zeros) in
    // `base`; a file scan has no axes and `rows` holds n_points vectors of
    // n_params values each, one after the other.
    std::vector<axis_t> axes;
    std::vector<double> base;
    std::vector<double> rows;
    std::string input_path;
    std::vector<extra_column_t> extra_columns;  // a file scan's columns passed through
    std::size_t n_params = 0;
    std::int64_t n_points = 0;

    scan_outputs_t outputs;
    std::int32_t n_grid = default_n_grid;          // angles of the radius grid
    std::int32_t n_rho_grid = default_n_rho_grid;  // z points of the shape analysis
    bool n_rho_grid_given = false;  // the radius grid then goes through the C++ core
    double mass_number = default_mass_number;
    bool fast = false;  // shape and radius grid on the library's fast path
    nucleus_t nucleus;  // of the energy and units outputs
    micro_setup_t micro;  // of the micro output

    [[nodiscard]] bool is_grid() const { return !axes.empty(); }

    // The parameter vector of point `index` (0 <= index < n_points): on a
    // grid the first axis varies slowest, as in a C array of the axis sizes.
    void params_of(std::int64_t index, std::vector<double> &params) const;

    // Canonical text of everything that determines the scan's values, so that
    // a resumed output can be recognised as this scan's own: the definition
    // line of text outputs and the `scan` attribute of HDF5.  Every option
    // that changes a value of any output enters here, and only here, as an
    // item "key value" (or "key" for a flag) named after its option with '_'
    // for '-': vorn merge rebuilds the scan of HDF5 shards from these items.
    [[nodiscard]] std::string description() const;
};

// What differs between two definitions (description() texts, or lines that
// hold one): the first of their "; "-separated items that differs, as
// "it has 'X' where this run has 'Y'", for a message a user can act on.
std::string describe_difference(const std::string &found, const std::string &wanted);

// The values of an inclusive range start:stop:count.  The first and the last
// value are start and stop exactly; in between start + i * step with
// step = (stop - start) / (count - 1).
std::vector<double> range_values(double start, double stop, std::int64_t count);

// Reads and checks the whole definition; throws usage_error (or io_error for
// an input file that cannot be read).
scan_definition_t build_scan_definition(const scan_options_t &options);

// Shard K of N: the K-th of N contiguous blocks of the points, which together
// cover the scan once and in order; block K is [(K-1)P/N, KP/N) of P points.
struct shard_t {
    std::int64_t number = 1;
    std::int64_t count = 1;
    index_range_t points;
    [[nodiscard]] bool first() const { return number == 1; }
    [[nodiscard]] std::string text() const { return std::to_string(number) + "/" + std::to_string(count); }
};

// "K/N", or the whole scan for an empty text.
shard_t parse_shard(const std::string &text, std::int64_t n_points);

// The thread count: the given one, or every CPU this process may run on.
int parse_threads(const std::string &text);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_DEFINITION_HPP
