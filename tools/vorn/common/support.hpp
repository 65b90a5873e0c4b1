// What every subcommand shares: the exit codes, the two failures a command
// can end in, the reading of command-line values and whole-file writes, so
// that the single-shape subcommands and the scan read, bound and report them
// the same way.
#ifndef VORN_TOOL_COMMON_SUPPORT_HPP
#define VORN_TOOL_COMMON_SUPPORT_HPP

#include "vorn_parameterization.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorn_tool {

// Exit codes of the tool.
inline constexpr int exit_ok = 0;
inline constexpr int exit_io = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_status_base = 10;  // a library status s exits with 10 + s

// Largest grid size accepted.  A million points is far beyond any physical
// need and still runs in seconds; larger requests would allocate and compute
// for minutes or exhaust memory.
inline constexpr std::int64_t max_count = 1'000'000;
inline constexpr std::int64_t min_count = 2;

// The default sizes: 181 angles is a 1-degree grid, and the shape-analysis
// sizes follow it so that every subcommand, the scan included, sees the same
// z sampling as the radius grid does through the C entry.
inline constexpr std::int32_t default_n_grid = 181;
inline constexpr std::int32_t default_n_rho_grid = 181;
inline constexpr std::int32_t default_n_z = 181;

// The nucleus whose fragments the observables count by default: uranium-236,
// the compound nucleus of thermal-neutron induced fission of uranium-235.
inline constexpr double default_mass_number = 236.0;

// The nucleus of the liquid-drop energy by default: the same uranium-236,
// 92 protons and 144 neutrons, with the Lublin-Strasbourg drop.
inline constexpr double default_protons = 92.0;
inline constexpr double default_neutrons = 144.0;

// A malformed command line or input: exit 2, one line on standard error.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written: exit 1.
struct io_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text on one line, without trailing blanks: every diagnostic is one line.
std::string one_line(std::string text);

// A double, or a usage_error naming `what`.
double to_double(const std::string &what, const std::string &text);

// An integer in lo..hi, or a usage_error naming `option`.
std::int64_t to_integer(const std::string &option, const std::string &text, std::int64_t lo, std::int64_t hi);

// A finite positive number (a mass number, a proton or neutron number, a
// radius constant), or a usage_error naming `option`.
double to_positive(const std::string &option, const std::string &text);

// A mass number: finite and positive, or a usage_error naming `option`.
double to_mass_number(const std::string &option, const std::string &text);

// The nucleus and liquid-drop model of the energy (vorn energy, vorn scan).
struct nucleus_t {
    double protons = default_protons;
    double neutrons = default_neutrons;
    int model = VORN_MODEL_LSD;  // or VORN_MODEL_MS
    double r0 = VORN_LSD_R0;     // fm: the model's own unless given
    [[nodiscard]] double mass_number() const { return protons + neutrons; }
};

// The nucleus from the texts of --protons, --neutrons, --model (lsd or ms)
// and --r0 (empty: the model's own), or a usage_error.
nucleus_t to_nucleus(const std::string &protons, const std::string &neutrons, const std::string &model,
                     const std::string &r0);

// "lsd" or "ms".
std::string model_name(int model);

// A grid size in min_count..max_count.
std::int32_t to_count(const std::string &option, const std::string &text);

// As to_count; an empty text means "not given".
std::optional<std::int32_t> to_optional_count(const std::string &option, const std::string &text);

// Whether two paths name one existing file (through links and spellings).
bool same_file(const std::string &a, const std::string &b);

// The name every -o and --plot takes for standard output (and `vorn plot`
// for standard input).
inline constexpr const char *standard_stream = "-";
bool is_standard_stream(const std::string &path);

// Writes `text` as the whole content of `path`, or throws io_error with the
// system's reason.  "-" is standard output.  A file is written under a
// temporary name beside it and renamed into place, so that a full disk or a
// killed run leaves the previous file whole; through a symbolic link the
// link's target is replaced.  A device or pipe (/dev/null) is written
// directly: renaming would replace the device itself.
void write_file(const std::string &path, const std::string &text);

// The value of the field `name` of a scan's definition line, whose fields
// are "name value" separated by "; " ("...; protons 92; model lsd; ..."),
// or "" when it has no such field.
std::string definition_field(const std::string &definition, const std::string &name);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMON_SUPPORT_HPP
