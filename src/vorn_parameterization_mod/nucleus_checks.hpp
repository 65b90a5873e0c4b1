// Checks of the nuclear arguments (nucleon numbers, the radius constant) that
// the entries in physical units share, with their messages.
#ifndef VORN_PARAMETERIZATION_NUCLEUS_CHECKS_HPP
#define VORN_PARAMETERIZATION_NUCLEUS_CHECKS_HPP

#include <cstdint>
#include <span>
#include <string_view>

namespace vorn_parameterization_mod::detail {

// Z, N and r0 beyond these bounds overflow some output (Z^2 in E_c^0, A R0^4
// in Q40, A^(5/3) r0^2 in the inertia) to inf or NaN; far beyond every
// nucleus, and refused rather than answered with non-finite values under
// status 0.
inline constexpr double max_nucleon_number = 1e6;
inline constexpr double min_radius_constant = 1e-3;  // fm
inline constexpr double max_radius_constant = 1e3;   // fm

// True for a finite value > 0; otherwise status 3 and
// "NAME must be finite and positive, got: V".
bool positive_finite(double value, std::string_view name, std::int32_t &status,
                     std::span<char> error_msg) noexcept;

// True for lowest <= value <= highest; otherwise status 3 and
// "NAME must lie within LO .. HI, got: V", V in round-trip digits.
bool within_bounds(double value, std::string_view name, double lowest, double highest,
                   std::int32_t &status, std::span<char> error_msg) noexcept;

inline constexpr std::string_view radius_constant_name = "Radius constant r0";
inline constexpr std::string_view radius_constant_bound_name = "Radius constant r0 (fm)";

// r0 finite, > 0 and within the bounds above (the two checks in that order).
inline bool usable_radius_constant(double r0, std::int32_t &status, std::span<char> error_msg) noexcept {
    return positive_finite(r0, radius_constant_name, status, error_msg) &&
           within_bounds(r0, radius_constant_bound_name, min_radius_constant, max_radius_constant, status,
                         error_msg);
}

}  // namespace vorn_parameterization_mod::detail

#endif
