// The C++ core API from a project whose own standard is C++17: the target
// vorn_parameterization::cpp raises this program to C++20.
#include <vorn_parameterization.hpp>

#include <cstdio>
#include <vector>

static_assert(__cplusplus >= 202002L, "vorn_parameterization::cpp did not bring C++20");

int main()
{
    // a2 of (1.5, 0, 0.75) is 0.75/3.
    const std::vector<double> params = {1.5, 0.0, 0.75};
    if (vorn_parameterization_mod::compute_vorn_a2_f(params) != 0.25) {
        std::fprintf(stderr, "FAILED: core a2\n");
        return 1;
    }
    std::printf("ok (C++ core API through vorn_parameterization::cpp)\n");
    return 0;
}
