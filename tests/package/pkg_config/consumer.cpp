// A C++ program built only from `pkg-config --cflags --libs
// vorn_parameterization-cpp`: the core API header needs the C++20 the .pc
// file supplies.  Also built by find_package_cxx17, a C++17 project, through
// the target vorn_parameterization::cpp, which must bring the C++20 too.
#include <vorn_parameterization.hpp>

#include <cstdio>
#include <vector>

static_assert(__cplusplus >= 202002L, "the package did not bring the C++20 the core API needs");

int main()
{
    const std::vector<double> params = {1.5, 0.0, 0.75};
    if (vorn_parameterization_mod::compute_vorn_a2_f(params) != 0.25) {
        std::fprintf(stderr, "FAILED: core a2\n");
        return 1;
    }
    std::printf("ok (C++ core API)\n");
    return 0;
}
