// Reading a shape's parameter vector from the command line, the same way for
// every command family: each entry a finite number of bounded size, at most
// as many entries as the library reads.
//
// Why the bound.  f(u) = 1 - u^2 - sum a_k (cos or sin) is the difference of
// the unit-size leading terms and the coefficient sum; an entry of size M
// leaves an absolute rounding error of about M * 1e-16 in f, and beyond
// about 1e150 products such as c * a_k and c * c overflow to infinity.  At
// |entry| <= 1e6 every sum the library forms keeps at least eight correct
// digits of the unit terms that define the shape, whatever the entries, and
// nothing overflows.  Physical shapes have c and |a_k| below 10.
#ifndef VORN_TOOL_COMMON_PARAMS_HPP
#define VORN_TOOL_COMMON_PARAMS_HPP

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_tool {

// Entries the library reads: c, a3 .. a101 (a2 is derived from a4 .. a100,
// the centre-of-mass shift reads the odd ones up to a101).
inline constexpr std::size_t max_param_entries = 100;

// Entries of the shape record behind R(theta): c, a3 .. a51.  Later entries
// shape the profile, the neck and the shift, but not the radii.
inline constexpr std::size_t radius_param_entries = 50;

// Largest |value| of a parameter entry or of a position along the axis.
inline constexpr double max_param_magnitude = 1e6;
inline constexpr std::string_view max_param_magnitude_text = "1e6";

// A finite value of at most max_param_magnitude, or a usage_error naming
// `what` (for example "parameter a4" or "--z-shift").
double to_bounded_value(const std::string &what, const std::string &text);

// Throws the same usage_error as to_bounded_value for a value computed by
// the tool itself (a grid point, say).
void check_bounded_value(const std::string &what, double value);

// The parameter vector of `texts` (named c, a3, a4, ... in messages): at most
// max_param_entries entries, each bounded.
std::vector<double> to_param_vector(const std::vector<std::string> &texts);

// For commands that compute radii: one line on standard error when `params`
// has entries past the record's capacity, which do not enter the radii.
void warn_entries_beyond_radius_record(std::span<const double> params);

}  // namespace vorn_tool

#endif  // VORN_TOOL_COMMON_PARAMS_HPP
