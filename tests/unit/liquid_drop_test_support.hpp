// Helpers shared by the tests of the shape functionals and the deformation
// energy.
#ifndef VORN_TESTS_UNIT_LIQUID_DROP_TEST_SUPPORT_HPP
#define VORN_TESTS_UNIT_LIQUID_DROP_TEST_SUPPORT_HPP

#include <cstddef>
#include <vector>

namespace liquid_drop_test {

// The shape reflected through z = 0: every odd coefficient (a3, a5, ...,
// the entries 1, 3, 5, ... of the vector) negated.
inline std::vector<double> mirror_image(std::vector<double> params) {
    for (std::size_t k = 1; k < params.size(); k += 2) {
        params[k] = -params[k];
    }
    return params;
}

}  // namespace liquid_drop_test

#endif
