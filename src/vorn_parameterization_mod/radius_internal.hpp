// R(theta) of one shape record, prepared once and evaluated at many angles:
// the array driver and the radius grid share one preparation for all angles.
#ifndef VORN_PARAMETERIZATION_RADIUS_INTERNAL_HPP
#define VORN_PARAMETERIZATION_RADIUS_INTERNAL_HPP

#include "profile_internal.hpp"

#include <vorn_parameterization.hpp>

namespace vorn_parameterization_mod::detail {

class spherical_radius_t {
public:
    explicit spherical_radius_t(const vorn_shape_t &shape) noexcept;

    // R(theta) and dR/dtheta from cos(theta).
    void evaluate(double cos_theta, double &r, double &dr_dtheta) const noexcept;

private:
    local_radius_t profile_;
    bool usable_;   // the record has parameters and a usable elongation
    double top_;    // z_shift + c: the upper tip, with its sign
    double bottom_; // |z_shift - c|: the lower tip
};

}  // namespace vorn_parameterization_mod::detail

#endif
