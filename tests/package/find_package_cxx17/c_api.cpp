// A C++17 program that uses only the C interfaces of the three libraries:
// linking them must leave its standard alone (each was compiled as C++20
// through a PUBLIC cxx_std_20 of its target).
#include <vorn_micro.h>
#include <vorn_parameterization.h>
#include <vorn_surface.h>

#include <array>
#include <cstdio>

static_assert(__cplusplus == 201703L, "the C interface imposed another C++ standard on this C++17 consumer");

int main()
{
    const double sphere[] = {1.0};
    std::array<double, 3> r{};
    double z_shift = -1.0;
    char msg[VORN_MESSAGE_CAPACITY + 1] = "x";
    const int status = vorn_compute_radius_grid(sphere, 1, static_cast<int>(r.size()), r.data(), &z_shift,
                                                static_cast<int>(sizeof msg), msg);
    if (status != VORN_STATUS_OK || r[0] != 1.0 || r[2] != 1.0 || z_shift != 0.0) {
        std::fprintf(stderr, "FAILED: radius grid of the unit sphere (status %d)\n", status);
        return 1;
    }
    // One call into each of the other two libraries: a refused analysis (no
    // axes) and the oscillator quantum of 236 nucleons.
    long long json_size = -1;
    const int surface_status = vorn_analyse_surface(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, 0, &json_size, 0, nullptr);
    if (surface_status != VORN_STATUS_INVALID_PARAMS || !(vorn_micro_hbar_omega0(236) > 0.0)) {
        std::fprintf(stderr, "FAILED: surface analysis (status %d) or micro library\n", surface_status);
        return 1;
    }
    std::printf("ok (C interfaces at C++17)\n");
    return 0;
}
