// Single-particle levels of one nucleon kind in a shape (placeholder).
#include <vorn_micro.hpp>

namespace vorn_micro_mod {

LevelsResult single_particle_levels(std::span<const double> /*params*/, int /*protons*/,
                                    int /*neutrons*/, NucleonKind /*kind*/,
                                    const BasisSettings & /*settings*/) noexcept {
    LevelsResult result;
    result.status = 3;
    result.message = "Single-particle levels are not available yet";
    return result;
}

}  // namespace vorn_micro_mod
