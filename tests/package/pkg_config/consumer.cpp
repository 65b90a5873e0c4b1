// A C++ program built only from `pkg-config --cflags --libs
// vorn_parameterization-cpp`: the core API header needs the C++20 the .pc
// file supplies.
#include <vorn_parameterization.hpp>

#include <cstdio>
#include <vector>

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
