// The harnesses of the grid-building entries with the full sizes: grid and
// angle counts up to 4096 (the 1001-point grids and past), parameter vectors
// up to 160 entries (past the 50 a shape record keeps and the 100 the series
// reads).  Such inputs cost milliseconds each, which is why the harness of
// each entry decodes bounded sizes; this one keeps the large ones fuzzed.
//
// The first input byte picks the entry; the rest is that harness's input.
// Defined before harness_support.hpp, which otherwise makes it libFuzzer's.
#define VORN_FUZZ_ENTRY_POINT int test_one_input
#include "harness_support.hpp"

namespace large_rho_profile {
#include "fuzz_rho_profile.cpp"
}
namespace large_radius_at_thetas {
#include "fuzz_radius_at_thetas.cpp"
}
namespace large_shape {
#include "fuzz_shape.cpp"
}
namespace large_neck {
#include "fuzz_neck.cpp"
}
namespace large_radius_grid {
#include "fuzz_radius_grid.cpp"
}
namespace large_observables {
#include "fuzz_observables.cpp"
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using harness = int (*)(const std::uint8_t *, std::size_t);
    static constexpr harness harnesses[] = {
        large_rho_profile::test_one_input, large_radius_at_thetas::test_one_input,
        large_shape::test_one_input,       large_neck::test_one_input,
        large_radius_grid::test_one_input, large_observables::test_one_input};
    if (size == 0) return 0;
    vorn_fuzz::limits = vorn_fuzz::full_limits;
    return harnesses[data[0] % std::size(harnesses)](data + 1, size - 1);
}
