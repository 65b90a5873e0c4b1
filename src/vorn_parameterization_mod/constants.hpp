// Thresholds and sentinels shared by the core.  Each is defined once here and
// used wherever it applies, so a reader can see every magic number in one place.
#ifndef VORN_PARAMETERIZATION_CONSTANTS_HPP
#define VORN_PARAMETERIZATION_CONSTANTS_HPP

#include <vorn_parameterization.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace vorn_parameterization_mod::detail {

// Smallest usable elongation: c at or below this is rejected (a NaN passes,
// since the comparison itself is the test).
inline constexpr double min_elongation = 1e-10;

// A coefficient smaller than this in magnitude contributes exactly nothing.
inline constexpr double negligible_coefficient = 1e-30;

// |u| at or beyond 1 - 2^-50 counts as a tip: rho and drho/dz are 0 there, so
// the end points of every grid and the tips themselves report zeros.
inline constexpr double tip_cut_u = 0.9999999999999991;

// Largest finite double: start of running minima, measure of an unfilled grid.
inline constexpr double largest_double = std::numeric_limits<double>::max();
// Lowest finite double: start of running maxima, measure of a grid without interior.
inline constexpr double lowest_double = std::numeric_limits<double>::lowest();

inline constexpr double pi = 3.141592653589793;
inline constexpr double half_pi = 1.5707963267948966;
// The double nearest to 3/(2 pi): the centre-of-mass shift is (3c/(2 pi))
// times the odd coefficients' alternating sum.
inline constexpr double three_over_two_pi = 0.477464829275686;

// Highest coefficient index the series and the derived coefficients ever read
// is a101; the series has at most this many (cosine, sine) terms.
inline constexpr std::int64_t max_series_terms = 50;

// Length of the message buffer that every internal caller hands to the core.
inline constexpr std::size_t core_message_length = VORN_MESSAGE_CAPACITY;

}  // namespace vorn_parameterization_mod::detail

#endif
