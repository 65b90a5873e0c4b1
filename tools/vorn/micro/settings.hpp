// The settings of the microscopic energy as the tool reads them (--shells,
// --hbar-omega, --smoothing, --order, --smoothing-cut), shared by `vorn
// levels`, `vorn energy --shell ws` and `vorn scan --outputs micro`, and the
// microscopic results as report fields.
#ifndef VORN_TOOL_MICRO_SETTINGS_HPP
#define VORN_TOOL_MICRO_SETTINGS_HPP

#include "common/report.hpp"
#include "common/support.hpp"

#include <vorn_micro.hpp>

#include <CLI/CLI.hpp>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace vorn_tool {

// The texts as given; the defaults are the library's.
struct micro_texts_t {
    std::string shells = "12";
    std::string hbar_omega;  // empty: 41 A^(-1/3) MeV
    std::string smoothing = "1.2";
    std::string order = "6";
    std::string cut = "0";
    bool operator==(const micro_texts_t &) const = default;
};

// Adds the options to `sub`; `texts` must outlive the parse.
void add_micro_options(CLI::App &sub, micro_texts_t &texts);

// The settings of the nucleus' microscopic energy, or a usage_error naming the
// option that does not read (--protons and --neutrons must be integers >= 2).
struct micro_setup_t {
    int protons = 0;
    int neutrons = 0;
    vorn_micro_mod::MicroSettings settings;
};
micro_setup_t to_micro_setup(const micro_texts_t &texts, const nucleus_t &nucleus);

// The settings as report inputs: shells, hbar_omega (MeV, 0: 41 A^(-1/3)),
// smoothing (hbar omega), order, smoothing_cut (hbar omega).
std::vector<field_t> micro_inputs(const micro_setup_t &setup);

// Names and units of the microscopic results, in the order they are reported.
struct micro_field_t {
    const char *name;
    const char *unit;
};
inline constexpr std::size_t micro_value_count = 10;
std::span<const micro_field_t> micro_fields();

// The values of micro_fields() for one energy (all zero after a failure).
std::vector<double> micro_values(const vorn_micro_mod::MicroEnergy &energy);

// The settings as items of a scan's definition ("; shells 12; smoothing 1.2;
// order 6; smoothing_cut 0", hbar_omega only when given), each named after
// its option so that vorn merge rebuilds the scan from them.
std::string micro_description(const micro_setup_t &setup);

// `vorn energy --shell ws`: adds the settings to the report's inputs and the
// microscopic results (micro_fields(), MeV) to its results; a failure of the
// microscopic energy becomes the report's status and message.
void append_micro_energy(report_t &report, std::span<const double> params, const micro_setup_t &setup);

}  // namespace vorn_tool

#endif  // VORN_TOOL_MICRO_SETTINGS_HPP
